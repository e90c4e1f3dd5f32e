/*
 * Builds the attachment list of both registers and words its entries for display. collectFiles
 * runs _addFile over each record of the two lists, and an entry keeps its list and index so that
 * the subject is read only when asked for.
 */
#include "uploadedfiles.h"

namespace attachments {

QString registerLabel(RegisterKind kind)
{
    return kind == RegisterKind::Chalani ? QStringLiteral("चलानी") : QStringLiteral("दर्ता");
}

QString UploadedFile::subjectText() const
{
    return list.has(index, RecordList::Subject) ? list.text(index, RecordList::Subject)
                                                : QStringLiteral("विषय नभएको");
}

QString UploadedFile::numberLine() const
{
    // Here the name means the entry's field, which hides the free function of the same name.
    return registerLabel + QStringLiteral("  •  नं. ") + recordNumber;
}

void _addFile(std::vector<UploadedFile> &files, const RecordList &list, qsizetype i,
              RegisterKind kind)
{
    if (!list.has(i, RecordList::AttachedFile)) return;
    QString path = list.text(i, RecordList::AttachedFile).trimmed();
    // A reference of spaces alone trims to nothing and makes no entry.
    if (path.isEmpty()) return;
    const RecordList::Field numberField = registerTraits(kind).numberField;
    QString number = list.has(i, numberField) ? list.text(i, numberField) : QStringLiteral("N/A");
    files.push_back(
        UploadedFile{list, i, std::move(path), registerLabel(kind), std::move(number), kind});
}

std::vector<UploadedFile> collectFiles(const RecordList &dartas, const RecordList &chalanis)
{
    std::vector<UploadedFile> files;
    for (qsizetype i = 0; i < dartas.size(); ++i)
        _addFile(files, dartas, i, RegisterKind::Darta);
    for (qsizetype i = 0; i < chalanis.size(); ++i)
        _addFile(files, chalanis, i, RegisterKind::Chalani);
    return files;
}

QString _failureText(const QString &errorText)
{
    static const QString prefix = QStringLiteral("Exception: ");
    QString text = errorText;
    const qsizetype at = text.indexOf(prefix);
    // The match may stand anywhere in the text; "Exception: Exception: x" becomes "Exception: x".
    if (at >= 0) text.remove(at, prefix.size());
    return text;
}

} // namespace attachments
