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
    m_formatted.clear();
    m_rows = views::filterRecords(m_list, m_table->numberField, m_query);
    endResetModel();
    emit countChanged();
}

void RegisterModel::setList(RecordList list)
{
    beginResetModel();
    m_list = std::move(list);
    m_formatted.clear();
    m_rows = views::filterRecords(m_list, m_table->numberField, m_query);
    endResetModel();
    emit countChanged();
}

void RegisterModel::setQuery(const QString &searchQuery)
{
    if (m_query == searchQuery) return;
    const QByteArray before = records::preparedQuery(m_query);
    const QByteArray after = records::preparedQuery(searchQuery);
    m_query = searchQuery;
    if (before == after) return; // blanks around the query do not change the rows
    // A query that holds the previous one (the user typed on) can only keep
    // records the previous one kept: search those alone.
    if (!before.isEmpty() && after.contains(before)) {
        const std::string_view query(after.constData(), size_t(after.size()));
        setRows(views::keepMatching(m_list, m_rows, m_table->numberField, query));
        return;
    }
    setRows(views::filterRecords(m_list, m_table->numberField, m_query));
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
        m_rows = std::move(rows);
        endInsertRows();
    }
    emit countChanged();
}

void RegisterModel::setLoading(bool loading)
{
    if (m_loading == loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void RegisterModel::setErrorString(const QString &error)
{
    if (m_error == error) return;
    m_error = error;
    emit errorStringChanged();
}

int RegisterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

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
