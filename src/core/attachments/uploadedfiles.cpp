/*
 * Flattens the two registers into one list of attachments and builds the texts shown for each.
 * collectFiles() takes row indexes from registerOrder(), and addFile() turns each row with an
 * attachment into an entry. The entry holds its RecordList beside the index, so the subject can
 * still be read from the record later, while the path, number and year are worked out at once.
 */
#include "uploadedfiles.h"

#include "calendar/fiscalyear.h"
#include "views/recordchoice.h"
#include "views/registerorder.h"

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
    // Here registerLabel is the entry's own text, which hides the free function of that name.
    return registerLabel + QStringLiteral("  •  नं. ") +
           views::numberWithYear(recordNumber, fiscalYear);
}

void addFile(std::vector<UploadedFile> &files, const RecordList &list, qsizetype i,
             RegisterKind kind)
{
    if (!list.has(i, RecordList::AttachedFile)) return;
    QString path = list.text(i, RecordList::AttachedFile).trimmed();
    // Tested after trimming, so a reference of blanks alone gives no entry.
    if (path.isEmpty()) return;
    const RecordList::Field numberField = registerTraits(kind).numberField;
    QString number = list.has(i, numberField) ? list.text(i, numberField) : QStringLiteral("N/A");
    const QString fiscalYear = list.text(i, RecordList::FinancialYear).trimmed();
    // The values follow the order in which UploadedFile declares its members; moving a member
    // there means moving its value here. The year key is read from the untrimmed text.
    files.push_back(UploadedFile{list, i, std::move(path), registerLabel(kind), std::move(number),
                                 kind, bs::fiscalYearKey(list.utf8(i, RecordList::FinancialYear)),
                                 fiscalYear});
}

std::vector<UploadedFile> collectFiles(const RecordList &dartas, const RecordList &chalanis)
{
    std::vector<UploadedFile> files;
    // Each i is a row of dartas, not a place in files, and has meaning only together with that
    // list.
    for (const qsizetype i : views::registerOrder(dartas, RecordList::DartaNumber).newest)
        addFile(files, dartas, i, RegisterKind::Darta);
    for (const qsizetype i : views::registerOrder(chalanis, RecordList::ChalaniNumber).newest)
        addFile(files, chalanis, i, RegisterKind::Chalani);
    return files;
}

QString failureText(const QString &errorText)
{
    static const QString prefix = QStringLiteral("Exception: ");
    QString text = errorText;
    // Looks anywhere in the text, not just at its start: "Save: Exception: x" becomes "Save: x",
    // and "Exception: Exception: x" keeps its second prefix.
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0) text.remove(at, prefix.size());
    return text;
}

} // namespace attachments
