#pragma once
// The error of letter generation and export: what() is the text a caller
// searches or shows.

#include <QString>
#include <stdexcept>

class DocumentError : public std::runtime_error
{
public:
    explicit DocumentError(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};
