/*
 * Converts dates between the Gregorian and Bikram Sambat calendars, either one given as an
 * argument or a stream of them from standard input. runBsdate checks the arguments and picks the
 * direction, then passes each text to convert, which answers with one line. A date that cannot be
 * converted becomes an "ERR" line in the output and leaves the exit status at 0; only wrong
 * arguments give 2.
 */
#include "calendar/bscalendar.h"
#include "commands.h"

#include <QDate>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

namespace {

// One conversion; the result line without a newline ("ERR reason" on failure).
QString convert(bool toBs, const QString &input)
{
    using namespace bs;
    const QString text = input.trimmed();
    DateError err = DateError::None;
    if (toBs) {
        // The fixed offsets below rely on this exact shape, so "2024-1-5" is malformed, while
        // "2024-02-30" passes here and fails as an impossible date.
        static const QRegularExpression re(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
        if (!re.match(text).hasMatch()) return QStringLiteral("ERR malformed");
        const int y = text.left(4).toInt(), m = text.mid(5, 2).toInt(), d = text.mid(8, 2).toInt();
        if (!QDate::isValid(y, m, d)) return QStringLiteral("ERR impossible date");
        const auto r = BsCalendar::fromGregorian(QDate(y, m, d), &err);
        if (!r) return QStringLiteral("ERR ") + errorText(err);
        return BsCalendar::format(*r, u"yyyy-MM-dd", Language::English);
    }
    const auto bsd = BsCalendar::parse(text, &err);
    if (!bsd) return QStringLiteral("ERR ") + errorText(err);
    const auto ad = BsCalendar::toGregorian(*bsd, &err);
    if (!ad) return QStringLiteral("ERR ") + errorText(err);
    return ad->toString(u"yyyy-MM-dd");
}

} // namespace

int runBsdate(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 2 || (args[0] != u"ad2bs" && args[0] != u"bs2ad")) {
        err << "usage: darta-tool bsdate ad2bs|bs2ad DATE|-\n";
        return 2;
    }
    const bool toBs = args[0] == u"ad2bs";
    if (args[1] != u"-") {
        out << convert(toBs, args[1]) << "\n";
        return 0;
    }
    QTextStream in(stdin);
    QString line;
    while (in.readLineInto(&line)) {
        out << convert(toBs, line) << "\n";
        // Without the flush, a process that sends one date through a pipe and waits for the answer
        // could wait forever.
        out.flush();
    }
    return 0;
}
