#pragma once
// File names built from server data (record numbers): cleaned of path
// separators and of characters a file name cannot hold on Windows or Linux.

#include "records/record.h"
#include "records/registertraits.h"

#include <QString>

namespace documents {

// One file-name component made safe: '/', '\\', ':', '*', '?', '"', '<', '>',
// '|' and control characters become '_'; bidirectional controls (U+061C,
// U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) are dropped; leading and trailing blanks and
// dots are dropped; the result is at most `maxLength` characters. May be empty.
[[nodiscard]] QString cleanFileNameComponent(const QString &text, int maxLength = 120);

// "Darta_" or "Chalani_", then the cleaned `dartaNumber` / `chalaniNumber`,
// else the cleaned `id`, else "record"; then "_" and the fiscal year
// (`financialYear`, else `financial_year`) with "/" written "-", when it has
// one; then ".docx": "Darta_12_2081-82.docx". Numbers restart every fiscal
// year, so without the year two years' letters would share one file. A
// number or year that is blank once cleaned counts as missing, so no record
// is named "Darta_.docx".
[[nodiscard]] QString letterFileName(RegisterKind kind, const Record &record);

// `folder` joined with `fileName`, in the platform's separators.
[[nodiscard]] QString pathInFolder(const QString &folder, const QString &fileName);

} // namespace documents
