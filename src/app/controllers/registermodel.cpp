/*
 * Holds a register's rows as indices into one loaded list and answers a Qt view from them. The
 * list's order, narrowed to the chosen fiscal year, gives m_inYear; the search then picks m_rows
 * from it, or from the whole order for a receipt's code. Texts are formatted only when data() asks
 * for a row. A new list, table or direction resets the model, while a new year or query goes
 * through setRows, which changes the rows in place. List, direction, year and query changes also
 * advance m_generation, which applyUpdate compares to spot an update prepared from an older state.
 */
#include "registermodel.h"

#include <algorithm>

RegisterModel::RegisterModel(QObject *parent)
    : QAbstractListModel(parent), m_table(&registerTraits(RegisterKind::Darta))
{
}

RegisterModel::Row RegisterModel::rowOf(const RegisterTraits &table, const RecordList &list,
                                        qsizetype i)
{
    return views::tableRow(table, list, i);
}

void RegisterModel::setTable(const RegisterTraits &table)
{
    if (m_table == &table) return;
    beginResetModel();
    m_table = &table;
    // The cached texts were made with the old table, and the cache key is only the record's index.
    m_formatted.clear();
    // The order depends on the number field, which differs by table, so it is worked out again
    // before refilter() reads it.
    m_order = views::registerOrder(m_list, m_table->numberField);
    m_year = -1;
    refilter();
    endResetModel();
    emit fiscalYearsChanged();
    emit countChanged();
}

void RegisterModel::setList(RecordList list)
{
    // Kept as a statement of its own: the next line moves the list away, and the order in which
    // call arguments are evaluated is not fixed.
    views::RegisterOrder order = views::registerOrder(list, m_table->numberField);
    setList(std::move(list), std::move(order));
}

void RegisterModel::setList(RecordList list, views::RegisterOrder order)
{
    ++m_generation;
    beginResetModel();
    // The chosen fiscal year stays chosen if the new list has it.
    const std::optional<quint64> year =
        m_year >= 0 ? std::optional(m_order.years[size_t(m_year)].firstYear) : std::nullopt;
    m_list = std::move(list);
    m_order = std::move(order);
    // The index may mean another year now, so the year is looked up by its first year: one at
    // index 1 before and at 2 in the new list gives 2, and one that is gone leaves -1, all years.
    m_year = -1;
    for (size_t y = 0; year && y < m_order.years.size(); ++y)
        if (m_order.years[y].firstYear == *year) m_year = int(y);
    // Index 5 may name a different record in the new list, so no cached text can stay.
    m_formatted.clear();
    refilter();
    endResetModel();
    emit fiscalYearsChanged();
    emit countChanged();
}

void RegisterModel::refilter()
{
    // Must come before the search, since searched() may return m_inYear.
    m_inYear =
        views::inFiscalYear(m_order, m_newestFirst ? m_order.newest : m_order.oldest, m_year);
    m_rows = views::keepMatching(m_list, searched(), m_table->numberField, m_search);
}

const std::vector<qsizetype> &RegisterModel::searched() const
{
    // A receipt's code names its own fiscal year: its record is found
    // whichever year the chooser shows.
    if (m_search.isReceiptCode()) return m_newestFirst ? m_order.newest : m_order.oldest;
    return m_inYear;
}

void RegisterModel::setNewestFirst(bool newest)
{
    if (m_newestFirst == newest) return;
    ++m_generation;
    m_newestFirst = newest;
    beginResetModel();
    refilter();
    endResetModel();
    emit countChanged();
}

void RegisterModel::setFiscalYear(int year)
{
    // Anything outside the list means all years: with three years, 3 and -5 both become -1.
    if (year < -1 || year >= int(m_order.years.size())) year = -1;
    if (m_year == year) return;
    ++m_generation;
    m_year = year;
    // Kept up to date even while a receipt's code searches every year, because the next ordinary
    // query starts from it.
    m_inYear =
        views::inFiscalYear(m_order, m_newestFirst ? m_order.newest : m_order.oldest, m_year);
    setRows(views::keepMatching(m_list, searched(), m_table->numberField, m_search));
}

void RegisterModel::setQuery(const QString &searchQuery)
{
    if (m_query == searchQuery) return;
    ++m_generation;
    records::SearchQuery search(searchQuery);
    m_query = searchQuery;
    if (search.text() == m_search.text()) return; // blanks around the query do not change the rows
    // A query that narrows the previous one (the user typed on) can only
    // keep records the previous one kept: search those alone.
    const bool narrows = search.narrows(m_search);
    // Replaced after narrows() has compared with the old search and before searched() below, which
    // reads the new one.
    m_search = std::move(search);
    setRows(
        views::keepMatching(m_list, narrows ? m_rows : searched(), m_table->numberField, m_search));
}

void RegisterModel::setRows(std::vector<qsizetype> rows)
{
    if (rows == m_rows) return;
    // Rows that stay on screen are changed in place rather than reset, so
    // the views keep their delegates and only update their texts; only the
    // difference in length is removed or inserted at the end.
    const int oldCount = int(m_rows.size());
    const int newCount = int(rows.size());
    if (newCount < oldCount) {
        // From 5 rows to 3 this removes positions 3 to 4; the three left are then overwritten and
        // reported as changed.
        beginRemoveRows({}, newCount, oldCount - 1);
        m_rows.resize(size_t(newCount));
        endRemoveRows();
    }
    const int common = std::min(oldCount, newCount);
    if (common > 0) {
        std::copy(rows.begin(), rows.begin() + common, m_rows.begin());
        emit dataChanged(index(0), index(common - 1));
    }
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        // The first rows were already copied above, so this move only adds the new ones: from 3
        // rows to 5, positions 3 to 4.
        m_rows = std::move(rows);
        endInsertRows();
    }
    emit countChanged();
}

int RegisterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The cache is keyed by record index, not row, so texts survive a change of year, query or
// direction. The reference points into the cache: use it before the next call, which may push the
// entry out. The caller checks the range of r.
const RegisterModel::Row &RegisterModel::row(int r) const
{
    const qsizetype i = m_rows[size_t(r)];
    if (Row *cached = m_formatted.object(i)) return *cached;
    auto *formatted = new Row(rowOf(*m_table, m_list, i));
    m_formatted.insert(i, formatted);
    return *formatted;
}

QVariant RegisterModel::data(const QModelIndex &index, int role) const
{
    // row() indexes m_rows unchecked, so a stale or foreign index has to stop here.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size())) return {};
    const Row &r = row(index.row());
    switch (role) {
    case NumberRole:
        return r.number;
    case SubjectRole:
        return r.subject;
    case ReceiverRole:
        return r.receiver;
    case DateRole:
        return r.date;
    case DocumentTypeRole:
        return r.documentType;
    case FinancialYearRole:
        return r.financialYear;
    case AttachmentRole:
        return r.attachment;
    case HasAttachmentRole:
        return !r.attachment.isEmpty();
    case RemarksRole:
        return r.remarks;
    default:
        return {};
    }
}

QHash<int, QByteArray> RegisterModel::roleNames() const
{
    return {
        {NumberRole, "number"},
        {SubjectRole, "subject"},
        {ReceiverRole, "receiver"},
        {DateRole, "date"},
        {DocumentTypeRole, "documentType"},
        {FinancialYearRole, "financialYear"},
        {AttachmentRole, "attachment"},
        {HasAttachmentRole, "hasAttachment"},
        {RemarksRole, "remarks"},
    };
}
