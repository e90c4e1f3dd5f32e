#pragma once
// The cells of one row of a register's table, as the table view and the
// printed register book show them, and the table's column headings.

#include "views/registerview.h"

#include <QString>
#include <array>

namespace views {

inline constexpr int kTableColumnCount = 8;

struct TableRow
{
    QString number;        // the number key's text, "#" when absent
    QString subject;       // "विषय नभएको" when absent
    QString receiver;      // formatted receiverInfo
    QString date;          // formatted documentDate (a BS date when readable)
    QString documentType;  // "पत्र" when absent
    QString financialYear; // formatted financialYear
    QString attachment;    // the attachment reference, trimmed (empty: none)
    QString remarks;       // formatted remarks
};

[[nodiscard]] TableRow tableRow(const RegisterTraits &table, const RecordList &list, qsizetype i);

// The eight headings, in column order.
[[nodiscard]] std::array<QString, kTableColumnCount> tableHeadings(const RegisterTraits &table);

} // namespace views
