#pragma once
// Two-digit padding of month and day numbers in the Gregorian date texts the
// entry forms send ("2025-04-07"): see bs::gregorianText.

#include <QString>

struct IntPadding
{
    // The decimal text of `n` with "0" in front until it is two characters
    // long: 7 → "07", 12 → "12", 123 → "123".
    [[nodiscard]] static QString pad(int n)
    {
        return QString::number(n).rightJustified(2, QLatin1Char('0'));
    }
};
