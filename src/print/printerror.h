#pragma once
// The error of printing: what() is the text a caller shows.

#include <QString>
#include <stdexcept>

namespace print {

class PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// Thrown when the caller's cancel flag was set; nothing has been written.
class PrintCancelled : public PrintError
{
public:
    PrintCancelled() : PrintError(QStringLiteral("printing was cancelled")) {}
};

} // namespace print
