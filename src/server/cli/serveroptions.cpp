/*
 * Walks the arguments once from left to right and sorts each option into the flags, single values
 * or lists of Parsed, as Accepted names it. The first argument that does not fit ends the walk
 * with a reason and no result, so a caller never sees a half-filled Parsed.
 */
#include "cli/serveroptions.h"

namespace serveroptions {

std::optional<Parsed> parse(const QStringList &args, const Accepted &accepted, QString *error,
                            qsizetype first)
{
    Parsed out;
    auto refuse = [&](const QString &why) {
        if (error) *error = why;
        return std::nullopt;
    };
    for (qsizetype i = first; i < args.size(); ++i) {
        const QString arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--")) || arg.size() < 3)
            return refuse(QStringLiteral("bad option ") + arg);
        const QString key = arg.mid(2);
        if (accepted.flags.contains(key)) {
            if (out.flags.contains(key)) return refuse(QStringLiteral("repeated option ") + arg);
            out.flags.insert(key);
            continue;
        }
        const bool repeatable = accepted.repeatable.contains(key);
        if (!repeatable && !accepted.values.contains(key))
            return refuse(QStringLiteral("bad option ") + arg);
        if (i + 1 >= args.size()) return refuse(QStringLiteral("missing value for ") + arg);
        // The next argument is taken as it stands, even one with dashes: "--sheet --dry-run" gives
        // sheet the value "--dry-run" and sets no flag.
        const QString value = args.at(++i);
        if (repeatable) {
            out.repeated[key].append(value);
        } else {
            if (out.values.contains(key)) return refuse(QStringLiteral("repeated option ") + arg);
            out.values.insert(key, value);
        }
    }
    return out;
}

} // namespace serveroptions
