#pragma once
// The list of every attachment of both registers: one entry per record whose
// `attachedFile` is not blank, Darta entries first, each register newest
// first as its register view orders it (views::registerOrder). Nothing is merged.

#include "records/recordlist.h"
#include "records/registertraits.h"

#include <QString>
#include <optional>
#include <vector>

namespace attachments {

struct UploadedFile
{
    RecordList list; // shared, not copied: the record is list.record(index)
    qsizetype index = -1;
    QString path;          // the trimmed attachment reference, never empty
    QString registerLabel; // "दर्ता" or "चलानी"
    QString recordNumber;  // the number key's text, or "N/A"
    RegisterKind kind = RegisterKind::Darta;
    std::optional<quint64> year; // the first year of its fiscal year, when readable
    QString fiscalYear;          // the fiscal year as the record holds it, trimmed

    [[nodiscard]] Record record() const { return list.record(index); }
    // The record's subject, or "विषय नभएको" when it has none.
    [[nodiscard]] QString subjectText() const;
    // "दर्ता  •  नं. 12 (आ.व. २०८१/८२)"; without a fiscal year "दर्ता  •  नं. 12"
    [[nodiscard]] QString numberLine() const;
};

[[nodiscard]] QString registerLabel(RegisterKind kind);

// Appends the entry for record `i` of `list` when its attachment is not blank.
void addFile(std::vector<UploadedFile> &files, const RecordList &list, qsizetype i,
             RegisterKind kind);

// The whole list: every Darta attachment, then every Chalani attachment,
// each newest first.
[[nodiscard]] std::vector<UploadedFile> collectFiles(const RecordList &dartas,
                                                     const RecordList &chalanis);

// A failure's text as the page shows it: its first "Exception: " removed.
[[nodiscard]] QString failureText(const QString &errorText);

} // namespace attachments
