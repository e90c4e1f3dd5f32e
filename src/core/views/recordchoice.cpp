/*
 * Narrows one register's list in two steps: the newest-first order is cut to the chosen fiscal
 * year (m_inYear), and the search then cuts that to the shown rows (m_rows). A new list or another
 * year runs both steps through refilter, while a new query repeats only the second. Rows and order
 * hold indices into m_list, so setList replaces list and order before it refilters.
 */
#include "views/recordchoice.h"

#include "views/registerview.h"

namespace views {

QStringList fiscalYearLabels(const std::vector<FiscalYear> &years)
{
    QStringList labels{QStringLiteral("सबै (All)")};
    for (const FiscalYear &y : years)
        labels.append(y.label);
    return labels;
}

QString numberWithYear(const QString &number, const QString &fiscalYear)
{
    const QString year = fiscalYear.trimmed();
    if (year.isEmpty()) return number;
    return QStringLiteral("%1 (आ.व. %2)").arg(number, year);
}

void RecordChoice::setList(RecordList list, RecordList::Field numberField)
{
    // Worked out before the list is moved away, since registerOrder reads it.
    RegisterOrder order = registerOrder(list, numberField);
    setList(std::move(list), numberField, std::move(order));
}

void RecordChoice::setList(RecordList list, RecordList::Field numberField, RegisterOrder order)
{
    // The year is remembered by its first year, not its index, because a newer year in the new
    // list shifts the indices: index 0 may become 1. It must be read before m_order is replaced.
    const std::optional<quint64> year =
        m_year >= 0 ? std::optional(m_order.years[size_t(m_year)].firstYear) : std::nullopt;
    m_list = std::move(list);
    m_numberField = numberField;
    m_order = std::move(order);
    m_year = -1;
    for (size_t y = 0; year && y < m_order.years.size(); ++y)
        if (m_order.years[y].firstYear == *year) m_year = int(y);
    refilter();
}

void RecordChoice::refilter()
{
    m_inYear = inFiscalYear(m_order, m_order.newest, m_year);
    m_rows = keepMatching(m_list, m_inYear, m_numberField, m_search);
}

bool RecordChoice::setFiscalYearIndex(int index)
{
    // Entry 0 stands for all years, so with three years 0 to 3 are valid and 4 falls back to 0.
    if (index < 0 || index > int(m_order.years.size())) index = 0;
    if (index - 1 == m_year) return false;
    m_year = index - 1;
    std::vector<qsizetype> before = std::move(m_rows);
    refilter();
    return before != m_rows;
}

bool RecordChoice::setQuery(const QString &typed)
{
    if (m_query == typed) return false;
    m_query = typed;
    records::SearchQuery search(typed);
    if (search.text() == m_search.text()) return false; // blanks around it change nothing
    // A query typed on from the previous one keeps only what that one kept.
    const bool narrows = search.narrows(m_search);
    // Replaced only after narrows has compared the new search with the old one.
    m_search = std::move(search);
    std::vector<qsizetype> rows =
        keepMatching(m_list, narrows ? m_rows : m_inYear, m_numberField, m_search);
    if (rows == m_rows) return false;
    m_rows = std::move(rows);
    return true;
}

QString RecordChoice::numberText(qsizetype i) const
{
    QString number = m_list.has(i, m_numberField)    ? m_list.text(i, m_numberField)
                     : m_list.has(i, RecordList::Id) ? m_list.text(i, RecordList::Id)
                                                     : QString();
    if (number.isEmpty()) return {};
    return numberWithYear(number, m_list.text(i, RecordList::FinancialYear));
}

} // namespace views
