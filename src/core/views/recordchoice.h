#pragma once
// The records a clerk picks from, as every list of one register shows them:
// newest first (registerOrder), narrowed to one fiscal year and by the
// register views' search (keepMatching over records::SearchQuery), and each
// number told with its fiscal year, so that two records "141" of two years
// are told apart. The update choosers, the Word model page and the export
// page hold one each.

#include "records/recordlist.h"
#include "records/searchquery.h"
#include "views/registerorder.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace views {

// "सबै (All)", then the years' labels, newest first: the fiscal-year chooser's entries.
[[nodiscard]] QStringList fiscalYearLabels(const std::vector<FiscalYear> &years);

// A record's number with its fiscal year: "141 (आ.व. २०८३/८४)"; the number
// alone when the year is blank.
[[nodiscard]] QString numberWithYear(const QString &number, const QString &fiscalYear);

class RecordChoice
{
public:
    // A newly loaded list, in the order given (worked out off the UI thread
    // for a large list) or worked out here. The chosen fiscal year stays
    // chosen when the new list has it; the query stays.
    void setList(RecordList list, RecordList::Field numberField);
    void setList(RecordList list, RecordList::Field numberField, RegisterOrder order);

    // Index into fiscalYearLabels(): 0 is every year. Returns whether the rows changed.
    bool setFiscalYearIndex(int index);
    [[nodiscard]] int fiscalYearIndex() const { return m_year + 1; }
    [[nodiscard]] QStringList fiscalYearLabels() const
    {
        return views::fiscalYearLabels(m_order.years);
    }

    // The search text as typed. Returns whether the rows changed.
    bool setQuery(const QString &typed);
    [[nodiscard]] const QString &query() const { return m_query; }

    [[nodiscard]] const RecordList &list() const { return m_list; }
    [[nodiscard]] RecordList::Field numberField() const { return m_numberField; }
    // The records shown, in the order shown (indices into list()).
    [[nodiscard]] const std::vector<qsizetype> &rows() const { return m_rows; }
    // The record of shown row `row`, or -1.
    [[nodiscard]] qsizetype recordAt(int row) const
    {
        return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)] : -1;
    }
    // Record i's number (the number key's text, else its id) with its fiscal
    // year (numberWithYear); empty when it has neither number nor id.
    [[nodiscard]] QString numberText(qsizetype i) const;

private:
    void refilter();

    RecordList m_list;
    RecordList::Field m_numberField = RecordList::DartaNumber;
    RegisterOrder m_order;
    QString m_query;
    records::SearchQuery m_search;
    int m_year = -1;                 // index into m_order.years, -1 for all
    std::vector<qsizetype> m_inYear; // the records of the year, newest first
    std::vector<qsizetype> m_rows;
};

} // namespace views
