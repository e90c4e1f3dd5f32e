/*
 * Keeps one focused Bikram Sambat date within a first and last bound and derives the month grid,
 * titles and navigation state from it. User moves compute a target date and pass it to setFocus,
 * which clamps it and emits viewChanged only on a real change. The bound setters clamp the focus
 * themselves.
 */
#include "bsdatepickercontroller.h"

#include <QVariantMap>

using bs::BsCalendar;
using bs::BsDate;

namespace {

const BsDate kDefaultFirst{2070, 1, 1};
const BsDate kDefaultLast{2099, 1, 1};

// Numbers months consecutively across years: 2079 month 12 is 24959 and 2080 month 1 is 24960. The
// month is made zero-based so that division and remainder by 12 recover both parts.
int monthIndex(const BsDate &d)
{
    return d.year * 12 + (d.month - 1);
}

} // namespace

BsDatePickerController::BsDatePickerController(QObject *parent)
    : QObject(parent), m_first(kDefaultFirst), m_last(kDefaultLast)
{
    // These texts must match the default bounds, because the setters compare against them to
    // ignore a repeated value.
    m_firstText = QStringLiteral("2070-01-01");
    m_lastText = QStringLiteral("2099-01-01");
    m_focus = clamp(BsCalendar::today().value_or(kDefaultFirst));
}

QList<BsDatePickerController::Cell>
BsDatePickerController::monthGrid(int year, int month, const BsDate &first, const BsDate &last,
                                  const std::optional<BsDate> &today, int focusedDay)
{
    QList<Cell> cells(kCells);
    const int length = BsCalendar::monthLength(year, month);
    // An unknown month yields a grid of untouched cells, still of full size.
    if (length == 0) return cells;
    const int offset = BsCalendar::weekday(BsDate{year, month, 1});
    // The weekday offset shifts the days: with offset 3, day 1 lands in cell 3 and day 10 in cell
    // 12. The second condition keeps the index inside the grid.
    for (int day = 1; day <= length && offset + day - 1 < kCells; ++day) {
        const BsDate d{year, month, day};
        Cell &c = cells[offset + day - 1];
        c.day = day;
        c.enabled = first <= d && d <= last;
        c.today = today && *today == d;
        c.focused = day == focusedDay;
    }
    return cells;
}

void BsDatePickerController::setFirstDate(const QString &text)
{
    const auto d = BsCalendar::parse(text);
    // Text that does not parse leaves the previous bound in force.
    if (!d || text == m_firstText) return;
    m_firstText = text;
    m_first = *d;
    // Clamped directly, not through setFocus, because viewChanged must be emitted even when the
    // focus stays put: the enabled cells may differ.
    m_focus = clamp(m_focus);
    emit boundsChanged();
    emit viewChanged();
}

void BsDatePickerController::setLastDate(const QString &text)
{
    const auto d = BsCalendar::parse(text);
    if (!d || text == m_lastText) return;
    m_lastText = text;
    m_last = *d;
    m_focus = clamp(m_focus);
    emit boundsChanged();
    emit viewChanged();
}

QString BsDatePickerController::monthTitle() const
{
    return bs::monthTitle(m_focus.year, m_focus.month);
}

QString BsDatePickerController::focusedTitle() const
{
    return bs::longText(m_focus);
}

QVariantList BsDatePickerController::cells() const
{
    QVariantList out;
    out.reserve(kCells);
    const auto grid =
        monthGrid(m_focus.year, m_focus.month, m_first, m_last, BsCalendar::today(), m_focus.day);
    for (const Cell &c : grid) {
        out.append(QVariantMap{
            {QStringLiteral("day"), c.day},
            {QStringLiteral("text"),
             c.day ? bs::toDevanagariDigits(QString::number(c.day)) : QString()},
            {QStringLiteral("enabled"), c.enabled},
            {QStringLiteral("today"), c.today},
            {QStringLiteral("focused"), c.focused},
        });
    }
    return out;
}

bool BsDatePickerController::canGoPreviousMonth() const
{
    // Compares whole months, so the first month stays reachable even if the same day there lies
    // before the bound.
    return monthIndex(m_focus) > monthIndex(m_first);
}

bool BsDatePickerController::canGoNextMonth() const
{
    return monthIndex(m_focus) < monthIndex(m_last);
}

void BsDatePickerController::start(const QString &initial)
{
    // Empty or unparseable text falls back to today, then to the first bound if today is
    // unavailable.
    std::optional<BsDate> d = initial.isEmpty() ? std::nullopt : BsCalendar::parse(initial);
    if (!d) d = BsCalendar::today();
    setFocus(d.value_or(m_first));
}

void BsDatePickerController::moveFocus(int days)
{
    const auto ad = BsCalendar::toGregorian(m_focus);
    if (!ad) return;
    // Stepping through the Gregorian date leaves varying month lengths to the calendar. If the
    // result cannot be converted back, the focus goes to the bound in the direction of travel.
    const auto moved = BsCalendar::fromGregorian(ad->addDays(days));
    setFocus(moved ? *moved : (days < 0 ? m_first : m_last));
}

void BsDatePickerController::focusDay(int day)
{
    if (day < 1 || day > BsCalendar::monthLength(m_focus.year, m_focus.month)) return;
    // A day outside the bounds is clamped, not refused: with the last date 2099-01-01, choosing
    // day 5 of that month focuses day 1.
    setFocus(BsDate{m_focus.year, m_focus.month, day});
}

QVariantMap BsDatePickerController::focusedDate() const
{
    return {
        {QStringLiteral("year"), m_focus.year},
        {QStringLiteral("month"), m_focus.month},
        {QStringLiteral("day"), m_focus.day},
        {QStringLiteral("text"), bs::shownText(m_focus)},
        {QStringLiteral("gregorian"), bs::gregorianText(m_focus)},
    };
}

void BsDatePickerController::moveMonths(int delta)
{
    const int index = monthIndex(m_focus) + delta;
    BsDate d{index / 12, index % 12 + 1, m_focus.day};
    const int length = BsCalendar::monthLength(d.year, d.month);
    if (length == 0) return;
    // A day the target month lacks becomes its last day, so day 32 moved into a 30-day month
    // becomes 30.
    d.day = std::min(d.day, length);
    setFocus(d);
}

BsDate BsDatePickerController::clamp(BsDate d) const
{
    if (d < m_first) return m_first;
    if (m_last < d) return m_last;
    return d;
}

void BsDatePickerController::setFocus(BsDate d)
{
    // Clamped before the comparison, so pushing against a bound emits nothing.
    d = clamp(d);
    if (d == m_focus) return;
    m_focus = d;
    emit viewChanged();
}
