#pragma once
// Argument reading shared by `darta-tool letter` and `darta-tool export`.

#include "records/registertraits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tool {

struct DocumentArgs
{
    RegisterKind kind = RegisterKind::Darta;
    std::optional<QString> search; // export only
    QStringList positional;
};

// Reads "--kind darta|chalani" (also "--kind=..."), "--search TEXT" when
// `allowSearch`, and the positional arguments; on a mistake returns nullopt
// and sets `error`.
[[nodiscard]] std::optional<DocumentArgs> parseDocumentArgs(const QStringList &args,
                                                            bool allowSearch, QString &error);

// The whole file; nullopt with `error` set when it cannot be read.
[[nodiscard]] std::optional<QByteArray> readWholeFile(const QString &path, QString &error);

// Prints "darta-tool <command>: <message>" and the usage line to stderr; returns 1 (or 2
// for a usage mistake).
int fail(const char *command, const QString &message, const char *usageLine = nullptr);

} // namespace tool
