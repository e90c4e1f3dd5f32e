/*
 * Turns one record into the display texts of a table row, and gives the headings for those
 * columns. Number, subject and document type have fallback texts of their own for when the list
 * lacks them. Receiver, date, year and remarks go through formatValue, which shows "N/A" for
 * missing values under the register's emptiness rule.
 */
#include "tablerow.h"

#include "protocol/recordmembers.h"

namespace views {

TableRow tableRow(const RegisterTraits &table, const RecordList &list, qsizetype i)
{
    const Record record = list.record(i);
    const Emptiness rule = table.emptiness;
    TableRow row;
    row.number =
        list.has(i, table.numberField) ? list.text(i, table.numberField) : QStringLiteral("#");
    row.subject = list.has(i, RecordList::Subject) ? list.text(i, RecordList::Subject)
                                                   : QStringLiteral("विषय नभएको");
    row.receiver = formatValue(record, "receiverInfo", rule);
    row.date = formatValue(record, "documentDate", rule);
    row.documentType = list.has(i, RecordList::DocumentType)
                           ? list.text(i, RecordList::DocumentType)
                           : QStringLiteral("पत्र");
    // The first key that yields a text wins; if none does, the front key stays and formatValue
    // decides what is shown.
    std::string_view yearKey = protocol::kFiscalYearKeys.front();
    for (const std::string_view key : protocol::kFiscalYearKeys) {
        if (records::textValue(record, key)) {
            yearKey = key;
            break;
        }
    }
    row.financialYear = formatValue(record, yearKey, rule);
    // A blank attachment stays blank here instead of turning into "N/A".
    row.attachment = list.text(i, RecordList::AttachedFile).trimmed();
    row.remarks = formatValue(record, "remarks", rule);
    return row;
}

// The headings stand in the order in which tableRow fills its fields, so a column must be moved in
// both.
std::array<QString, kTableColumnCount> tableHeadings(const RegisterTraits &table)
{
    return {table.numberHeading,         QStringLiteral("विषय (Subject)"),
            table.counterpartyHeading,   table.dateHeading,
            QStringLiteral("प्रकार"),     QStringLiteral("आर्थिक वर्ष"),
            QStringLiteral("संलग्न फाइल"), QStringLiteral("कैफियत")};
}

} // namespace views
