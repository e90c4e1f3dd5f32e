/*
 * Holds the uploaded files for a list view and builds each role's value from an entry on request,
 * with the loading flag and error text kept beside them.
 */
#include "uploadedfilesmodel.h"

#include "attachments/attachment.h"

// The vector is taken by value and moved in, so a caller that moves its own avoids a copy.
void UploadedFilesModel::setFiles(std::vector<attachments::UploadedFile> files)
{
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
    emit countChanged();
}

// The controller pushes this flag on each state change of its load, so an equal value is dropped
// here to signal real changes only.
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
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant UploadedFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_files.size())) return {};
    const attachments::UploadedFile &f = m_files[size_t(index.row())];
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
