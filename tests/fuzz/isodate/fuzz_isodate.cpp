// The ISO date reader on arbitrary text (UTF-8 and UTF-16 readings of the
// bytes): no crash, and the readings agree with one another.

#include "../fuzzcheck.h"
#include "calendar/isodate.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace {

void check(QStringView text)
{
    const bool looks = bs::looksLikeIsoDate(text);
    const auto instant = bs::parseIsoInstant(text);
    const auto day = bs::nepalDayOfIso(text);
    const auto bsText = bs::isoToBsText(text);
    if (instant) {
        FUZZ_CHECK(looks);
        FUZZ_CHECK(day.has_value());
        // The instant written back in UTC reads as the same instant, and
        // its day in Nepal time is the day given.
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(*instant, Qt::UTC);
        const QString written = utc.toString(Qt::ISODate);
        if (written.size() == 20 && bs::looksLikeIsoDate(written)) {
            FUZZ_CHECK(bs::parseIsoInstant(written) == instant);
            FUZZ_CHECK(utc.addSecs(20700).date() == *day);
        }
    }
    if (day) FUZZ_CHECK(day->isValid());
    if (bsText) {
        FUZZ_CHECK(day.has_value());
        FUZZ_CHECK(bsText->size() == 10);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) return 0;
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    check(utf8);
    const QString utf16(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    check(utf16);
    return 0;
}
