#pragma once
// State of the BS date picker dialog: the month shown, the day under the
// keyboard cursor, and the month grid (weeks from Sunday, six rows) with the
// days outside the allowed range disabled.

#include "calendar/bscalendar.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class BsDatePickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Bounds as BS "yyyy-MM-dd" texts (ASCII or Devanagari digits).
    Q_PROPERTY(QString firstDate READ firstDate WRITE setFirstDate NOTIFY boundsChanged)
    Q_PROPERTY(QString lastDate READ lastDate WRITE setLastDate NOTIFY boundsChanged)
    Q_PROPERTY(int viewYear READ viewYear NOTIFY viewChanged)
    Q_PROPERTY(int viewMonth READ viewMonth NOTIFY viewChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY viewChanged)
    Q_PROPERTY(QString focusedTitle READ focusedTitle NOTIFY viewChanged)
    Q_PROPERTY(int focusedDay READ focusedDay NOTIFY viewChanged)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY viewChanged)
    Q_PROPERTY(bool canGoPreviousMonth READ canGoPreviousMonth NOTIFY viewChanged)
    Q_PROPERTY(bool canGoNextMonth READ canGoNextMonth NOTIFY viewChanged)
    Q_PROPERTY(bool canGoPreviousYear READ canGoPreviousYear NOTIFY viewChanged)
    Q_PROPERTY(bool canGoNextYear READ canGoNextYear NOTIFY viewChanged)
    Q_PROPERTY(QStringList weekdayHeads READ weekdayHeads CONSTANT)

public:
    struct Cell
    {
        int day = 0; // 0: a blank before the first or after the last day
        bool enabled = false;
        bool today = false;
        bool focused = false;
    };
    static constexpr int kCells = 42;

    explicit BsDatePickerController(QObject *parent = nullptr);

    // The grid of one month: blanks up to the weekday of the 1st, the days,
    // blanks to 42 cells.
    [[nodiscard]] static QList<Cell> monthGrid(int year, int month, const bs::BsDate &first,
                                               const bs::BsDate &last,
                                               const std::optional<bs::BsDate> &today,
                                               int focusedDay);

    [[nodiscard]] QString firstDate() const { return m_firstText; }
    [[nodiscard]] QString lastDate() const { return m_lastText; }
    void setFirstDate(const QString &text);
    void setLastDate(const QString &text);
    [[nodiscard]] int viewYear() const { return m_focus.year; }
    [[nodiscard]] int viewMonth() const { return m_focus.month; }
    [[nodiscard]] int focusedDay() const { return m_focus.day; }
    [[nodiscard]] QString monthTitle() const;
    [[nodiscard]] QString focusedTitle() const;
    [[nodiscard]] QVariantList cells() const;
    [[nodiscard]] bool canGoPreviousMonth() const;
    [[nodiscard]] bool canGoNextMonth() const;
    [[nodiscard]] bool canGoPreviousYear() const { return m_focus.year > m_first.year; }
    [[nodiscard]] bool canGoNextYear() const { return m_focus.year < m_last.year; }
    [[nodiscard]] static QStringList weekdayHeads() { return bs::weekdayHeads(); }
    [[nodiscard]] bs::BsDate focused() const { return m_focus; }

    // Shows the month of `initial` (BS "yyyy-MM-dd"; empty or unreadable:
    // today), kept inside the bounds, with the cursor on that day.
    Q_INVOKABLE void start(const QString &initial = QString());
    Q_INVOKABLE void showPreviousMonth() { moveMonths(-1); }
    Q_INVOKABLE void showNextMonth() { moveMonths(1); }
    Q_INVOKABLE void showPreviousYear() { moveMonths(-12); }
    Q_INVOKABLE void showNextYear() { moveMonths(12); }
    // Moves the cursor by days (arrows: ±1, ±7), across months, within bounds.
    Q_INVOKABLE void moveFocus(int days);
    Q_INVOKABLE void focusDay(int day);
    // The day under the cursor: {year, month, day, text, gregorian}.
    Q_INVOKABLE QVariantMap focusedDate() const;

signals:
    void boundsChanged();
    void viewChanged();

private:
    void moveMonths(int delta);
    void setFocus(bs::BsDate d);
    [[nodiscard]] bs::BsDate clamp(bs::BsDate d) const;

    QString m_firstText;
    QString m_lastText;
    bs::BsDate m_first;
    bs::BsDate m_last;
    bs::BsDate m_focus;
};
