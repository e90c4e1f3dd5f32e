#pragma once
// The receipt for an incoming letter: always one A5 portrait page with the Darta
// number and fiscal year, the BS date and time of registration, the
// subject, the sender, the document type, and a QR code of
// "DARTA <fiscal year> <number>" for a later look-up. Long fields are cut
// with "…" (the subject after four lines, the others after two).

#include "records/record.h"

#include <QString>

namespace print {

struct ReceiptFields
{
    QString number;         // dartaNumber (a record without one has no receipt)
    QString fiscalYear;     // financialYear, financial_year, fiscalYear or fiscal_year
    QString registeredDate; // createdAt's BS date in Devanagari digits, "N/A" without one
    QString registeredTime; // its time of day in Nepal, "HH:mm" in Devanagari digits
    QString subject;        // "विषय नभएको" when absent
    QString sender;         // receiverInfo, formatted as the register view does
    QString documentType;   // "पत्र" when absent
};

// Throws PrintError when the record is not an object, or has no number or
// no fiscal year (the receipt's code needs both).
[[nodiscard]] ReceiptFields receiptFields(const Record &record);
// "DARTA <fiscal year> <number>", in ASCII: Devanagari digits as ASCII
// digits, any other byte outside ASCII %-escaped (records::SearchQuery
// reads it back).
[[nodiscard]] QByteArray receiptCode(const ReceiptFields &fields);

// Writes the receipt to `path` atomically. Throws PrintError.
void writeReceipt(const QString &path, const Record &record);

} // namespace print
