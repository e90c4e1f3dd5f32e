// The in-place update of a register view's rows (RegisterModel::Update).
#include "registermodel.h"

#include <string_view>
#include <unordered_set>

namespace {

// A record's identity across two lists: its id, or its whole text without one.
std::string_view keyOf(const RecordList &list, qsizetype i)
{
    return list.has(i, RecordList::Id) ? list.utf8(i, RecordList::Id) : list.rawRecord(i);
}

} // namespace

RegisterModel::Shown RegisterModel::shown() const
{
    Shown s;
    s.list = m_list;
    s.rows = m_rows;
    if (m_year >= 0) s.yearStart = m_order.years[size_t(m_year)].firstYear;
    s.newestFirst = m_newestFirst;
    s.search = m_search;
    s.numberField = m_table->numberField;
    s.generation = m_generation;
    return s;
}

RegisterModel::Update RegisterModel::prepareUpdate(const Shown &shown, RecordList list,
                                                   views::RegisterOrder order)
{
    Update u;
    u.generation = shown.generation;
    u.list = std::move(list);
    u.order = std::move(order);
    for (size_t y = 0; shown.yearStart && y < u.order.years.size(); ++y)
        if (u.order.years[y].firstYear == *shown.yearStart) u.year = int(y);
    u.inYear =
        views::inFiscalYear(u.order, shown.newestFirst ? u.order.newest : u.order.oldest, u.year);
    const auto &searched = shown.search.isReceiptCode()
                               ? (shown.newestFirst ? u.order.newest : u.order.oldest)
                               : u.inYear;
    u.rows = views::keepMatching(u.list, searched, shown.numberField, shown.search);
    // A chosen year the new list no longer has: the rows of every year, as setList does.
    if (shown.yearStart && u.year < 0) return u;

    std::unordered_set<std::string_view> before;
    before.reserve(shown.rows.size());
    for (qsizetype i : shown.rows)
        before.insert(keyOf(shown.list, i));
    std::unordered_set<std::string_view> after;
    after.reserve(u.rows.size());
    for (qsizetype i : u.rows)
        after.insert(keyOf(u.list, i));
    std::vector<std::string_view> keptBefore;
    for (size_t r = 0; r < shown.rows.size(); ++r) {
        const std::string_view k = keyOf(shown.list, shown.rows[r]);
        if (after.count(k))
            keptBefore.push_back(k);
        else
            u.removed.push_back(int(r));
    }
    size_t kept = 0;
    for (size_t r = 0; r < u.rows.size(); ++r) {
        const std::string_view k = keyOf(u.list, u.rows[r]);
        if (!before.count(k)) {
            u.inserted.push_back(int(r));
            continue;
        }
        // A kept record that moved (its number changed): no in-place update.
        if (kept >= keptBefore.size() || keptBefore[kept] != k) return u;
        ++kept;
    }
    u.inPlace = kept == keptBefore.size();
    return u;
}

int RegisterModel::applyUpdate(Update u, int *firstRow)
{
    int first = firstRow ? *firstRow : 0;
    if (u.generation != m_generation || !u.inPlace) {
        setList(std::move(u.list), std::move(u.order));
        if (firstRow) *firstRow = 0;
        return 0;
    }
    // Removed rows go while the old list is still the model's.
    for (auto it = u.removed.rbegin(); it != u.removed.rend(); ++it) {
        beginRemoveRows({}, *it, *it);
        m_rows.erase(m_rows.begin() + *it);
        endRemoveRows();
        if (*it < first) --first;
    }
    // The kept rows now name their records in the new list.
    std::vector<qsizetype> keptRows;
    keptRows.reserve(u.rows.size() - u.inserted.size());
    for (size_t r = 0, k = 0; r < u.rows.size(); ++r) {
        if (k < u.inserted.size() && u.inserted[k] == int(r)) {
            ++k;
            continue;
        }
        keptRows.push_back(u.rows[r]);
    }
    m_list = std::move(u.list);
    m_order = std::move(u.order);
    m_year = u.year;
    m_inYear = std::move(u.inYear);
    m_rows = std::move(keptRows);
    m_formatted.clear();
    int above = 0;
    for (int pos : u.inserted) {
        beginInsertRows({}, pos, pos);
        m_rows.insert(m_rows.begin() + pos, u.rows[size_t(pos)]);
        endInsertRows();
        if (pos <= first) { // above the first visible row: that row moves down
            ++first;
            ++above;
        }
    }
    if (!m_rows.empty()) emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    emit fiscalYearsChanged();
    emit countChanged();
    if (firstRow) *firstRow = first;
    return above;
}
