/*
 * Reads the command line and the input file for the subcommands that work on register documents,
 * and prints their errors. parseDocumentArgs and readWholeFile return nullopt with a message in
 * `error`, which the caller hands to fail, and the result of fail is the exit status.
 */
#include "documentargs.h"

#include <QFile>
#include <QTextStream>

namespace tool {

std::optional<DocumentArgs> parseDocumentArgs(const QStringList &args, bool allowSearch,
                                              QString &error)
{
    DocumentArgs out;
    std::optional<QString> kind;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the text after "=", or else the next argument, moving i past it so that the loop
        // does not read it again as a positional. "--kind=" gives an empty string, not nullopt,
        // and is refused later as no such kind.
        auto value = [&](const QString &name) -> std::optional<QString> {
            if (a.startsWith(name + u'=')) return a.mid(name.size() + 1);
            if (i + 1 >= args.size()) {
                error = name + QStringLiteral(" needs a value");
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == u"--kind" || a.startsWith(u"--kind=")) {
            kind = value(QStringLiteral("--kind"));
            if (!kind) return std::nullopt;
        } else if (allowSearch && (a == u"--search" || a.startsWith(u"--search="))) {
            out.search = value(QStringLiteral("--search"));
            if (!out.search) return std::nullopt;
        } else if (a.startsWith(u"--") && a.size() > 2) {
            // "--search" ends here too when allowSearch is false. A bare "--" or an argument with
            // a single dash counts as positional.
            error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        } else {
            out.positional.append(a);
        }
    }
    if (!kind) {
        error = QStringLiteral("--kind darta|chalani is required");
        return std::nullopt;
    }
    if (*kind != u"darta" && *kind != u"chalani") {
        error = QStringLiteral("no such kind \"%1\" (darta or chalani)").arg(*kind);
        return std::nullopt;
    }
    out.kind = *kind == u"darta" ? RegisterKind::Darta : RegisterKind::Chalani;
    // Callers index positional[0] and [1] with no check of their own.
    if (out.positional.size() != 2) {
        error = QStringLiteral("expected an input file and an output file");
        return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> readWholeFile(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll has no failure result, so a read broken off halfway shows only in error().
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

int fail(const char *command, const QString &message, const char *usageLine)
{
    QTextStream err(stderr);
    err << "darta-tool " << command << ": " << message << "\n";
    if (usageLine) err << "usage: darta-tool " << usageLine << "\n";
    // Passing a usage line is what marks the failure as a usage mistake.
    return usageLine ? 2 : 1;
}

} // namespace tool
