/*
 * Reads ISO texts into seconds since 1970 and turns those into the Nepal day and its BS text.
 * isoToBsText calls nepalDayOfIso, which calls parseIsoInstant, and a nullopt from either is
 * passed straight up. The parser walks the text with one index that must finish exactly at the end
 * of the text; where no zone is written, the offset comes from a memo of the local zone.
 */
#include "isodate.h"

#include "calendar/bscalendar.h"

#include <QDateTime>
#include <unordered_map>

namespace bs {
namespace {

bool digits(QStringView t, qsizetype from, qsizetype len, int &v)
{
    if (from + len > t.size()) return false;
    v = 0;
    for (qsizetype k = from; k < from + len; ++k) {
        const char16_t ch = t[k].unicode();
        if (ch < u'0' || ch > u'9') return false;
        v = v * 10 + (ch - u'0');
    }
    return true;
}

// Offset of the computer's local zone at a local wall-clock hour, memoised.
int localOffsetAt(qint64 julianDay, int hour)
{
    // One map per thread needs no lock; the key counts hours, so each local hour has its own.
    thread_local std::unordered_map<qint64, int> memo;
    const qint64 key = julianDay * 24 + hour;
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    const QDateTime local(QDate::fromJulianDay(julianDay), QTime(hour, 0), Qt::LocalTime);
    const int off = local.isValid() ? local.offsetFromUtc() : 0;
    if (memo.size() > 100000) memo.clear();
    memo.emplace(key, off);
    return off;
}

} // namespace

bool looksLikeIsoDate(QStringView t)
{
    int v;
    return t.size() >= 10 && digits(t, 0, 4, v) && t[4] == u'-' && digits(t, 5, 2, v) &&
           t[7] == u'-' && digits(t, 8, 2, v);
}

std::optional<qint64> parseIsoInstant(QStringView t)
{
    int y, mo, d;
    if (!looksLikeIsoDate(t)) return std::nullopt;
    digits(t, 0, 4, y);
    digits(t, 5, 2, mo);
    digits(t, 8, 2, d);
    if (!QDate::isValid(y, mo, d)) return std::nullopt;
    const qint64 jd = QDate(y, mo, d).toJulianDay();
    qsizetype i = 10;
    int h = 0, mi = 0, s = 0, ms = 0;
    if (i < t.size() && (t[i] == u'T' || t[i] == u't' || t[i] == u' ')) {
        ++i;
        if (!digits(t, i, 2, h)) return std::nullopt;
        i += 2;
        // Minutes and seconds are optional, and so are their colons. On failure the index stays
        // put, so T15:3 leaves :3 unread and the end test below refuses the text.
        auto part = [&](int &out) {
            qsizetype j = i;
            if (j < t.size() && t[j] == u':') ++j;
            if (!digits(t, j, 2, out)) return false;
            i = j + 2;
            return true;
        };
        if (part(mi) && part(s) && i < t.size() && (t[i] == u'.' || t[i] == u',')) {
            ++i;
            qsizetype n = 0;
            int frac = 0;
            while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
                if (n < 3) frac = frac * 10 + (t[i].unicode() - u'0');
                ++n;
                ++i;
            }
            if (n == 0) return std::nullopt;
            // Digits past the third were counted but dropped, and short fractions are filled up:
            // .5 becomes 500.
            for (qsizetype k = n; k < 3; ++k)
                frac *= 10;
            ms = frac;
        }
        if (h > 24 || mi > 59 || s > 59 || (h == 24 && (mi || s || ms))) return std::nullopt;
    }
    std::optional<int> zone;
    if (i < t.size()) {
        if ((t[i] == u'Z' || t[i] == u'z') && i + 1 == t.size()) {
            zone = 0;
            ++i;
        } else if (t[i] == u'+' || t[i] == u'-') {
            const int sign = t[i] == u'-' ? -1 : 1;
            ++i;
            int zh = 0, zm = 0;
            if (!digits(t, i, 2, zh)) return std::nullopt;
            i += 2;
            if (i < t.size() && t[i] == u':') ++i;
            if (i < t.size()) {
                if (!digits(t, i, 2, zm)) return std::nullopt;
                i += 2;
            }
            if (zh > 23 || zm > 59) return std::nullopt;
            zone = sign * (zh * 3600 + zm * 60);
        }
        if (i != t.size()) return std::nullopt;
    }
    const qint64 wall = (jd - 2440588) * 86400 + h * 3600 + mi * 60 + s; // seconds, as if UTC
    (void)ms;
    // Hour 24 is midnight of the next day, so its local offset is looked up at hour 0 there; the
    // sum above already lands on that day.
    const int off = zone ? *zone : localOffsetAt(jd + (h == 24 ? 1 : 0), h % 24);
    return wall - off;
}

std::optional<QDate> nepalDayOfIso(QStringView text)
{
    const auto instant = parseIsoInstant(text);
    if (!instant) return std::nullopt;
    // 2025-04-17T20:00Z moves to 01:45 on 18 April, so the Nepal day is the 18th.
    const qint64 secs = *instant + bs::kNepalUtcOffsetSecs;
    // Integer division rounds toward zero, so negative seconds are rounded down by hand: -1 gives
    // -((1 + 86399) / 86400) = -1, the day before 1970-01-01.
    const qint64 days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    return QDate::fromJulianDay(2440588 + days);
}

std::optional<QString> isoToBsText(QStringView text)
{
    const auto day = nepalDayOfIso(text);
    if (!day) return std::nullopt;
    const auto bsd = BsCalendar::fromGregorian(*day);
    if (!bsd) return std::nullopt;
    return BsCalendar::format(*bsd, u"yyyy-MM-dd", Language::Nepali);
}

} // namespace bs
