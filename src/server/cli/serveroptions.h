#pragma once

// The command line of darta-server's subcommands: "--key value" options,
// options that may come more than once, and value-less flags ("--admin").

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace serveroptions {

struct Accepted
{
    QStringList values;     // --key value, at most once each
    QStringList repeatable; // --key value, any number of times
    QStringList flags;      // --key, no value
};

struct Parsed
{
    QHash<QString, QString> values;
    QHash<QString, QStringList> repeated;
    QSet<QString> flags;

    [[nodiscard]] QString value(const QString &key) const { return values.value(key); }
    [[nodiscard]] bool has(const QString &key) const { return values.contains(key); }
    [[nodiscard]] bool flag(const QString &key) const { return flags.contains(key); }
    [[nodiscard]] QStringList all(const QString &key) const { return repeated.value(key); }
};

// Parses args from index `first` on (args[0] is the program, args[1] the
// subcommand). Unknown, repeated or value-less options that want a value are
// refused with `error` set to a one-line reason.
[[nodiscard]] std::optional<Parsed> parse(const QStringList &args, const Accepted &accepted,
                                          QString *error, qsizetype first = 2);

} // namespace serveroptions
