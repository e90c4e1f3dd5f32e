#include "uploadedfilesmodel.h"

#include "attachments/attachment.h"

void UploadedFilesModel::setFiles(std::vector<attachments::UploadedFile> files)
{
    beginResetModel();
    m_files = std::move(files);
    m_names.clear();
    m_nameKeys.clear();
    for (const attachments::UploadedFile &f : m_files) {
        m_names.push_back(attachments::_fileName(f.path).toLower().toStdString());
        m_nameKeys.push_back(records::romanised(m_names.back()));
    }
    m_rows.clear();
    for (size_t i = 0; i < m_files.size(); ++i)
        if (keeps(i)) m_rows.push_back(qsizetype(i));
    endResetModel();
    emit countChanged();
}

bool UploadedFilesModel::keeps(size_t i) const
{
    if (m_search.isEmpty()) return true;
    const attachments::UploadedFile &f = m_files[i];
    return m_search.inText(m_names[i]) || m_search.inKey(m_nameKeys[i]) ||
           m_search.matches(f.list, f.index,
                            {registerTraits(f.kind).numberField, RecordList::Subject});
}

void UploadedFilesModel::setQuery(const QString &searchQuery)
{
    records::SearchQuery search(searchQuery);
    if (search.text() == m_search.text()) return;
    const bool narrows = search.narrows(m_search);
    m_search = std::move(search);
    std::vector<qsizetype> rows;
    if (narrows) {
        for (const qsizetype i : m_rows)
            if (keeps(size_t(i))) rows.push_back(i);
    } else {
        for (size_t i = 0; i < m_files.size(); ++i)
            if (keeps(i)) rows.push_back(qsizetype(i));
    }
    setRows(std::move(rows));
}

void UploadedFilesModel::setRows(std::vector<qsizetype> rows)
{
    if (rows == m_rows) return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}

void UploadedFilesModel::setLoading(bool loading)
{
    if (m_loading == loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void UploadedFilesModel::setErrorString(const QString &error)
{
    if (m_error == error) return;
    m_error = error;
    emit errorStringChanged();
}

int UploadedFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UploadedFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size())) return {};
    const attachments::UploadedFile &f = shownFile(index.row());
    switch (role) {
    case FileNameRole:
        return attachments::_fileName(f.path);
    case NumberLineRole:
        return f.numberLine();
    case SubjectRole:
        return f.subjectText();
    case PathRole:
        return f.path;
    case IsChalaniRole:
        return f.kind == RegisterKind::Chalani;
    default:
        return {};
    }
}

QHash<int, QByteArray> UploadedFilesModel::roleNames() const
{
    return {
        {FileNameRole, "fileName"}, {NumberLineRole, "numberLine"}, {SubjectRole, "subject"},
        {PathRole, "path"},         {IsChalaniRole, "isChalani"},
    };
}
