#pragma once
// What client, server and darta-tool must agree on about a record's members:
// the spellings of the fiscal-year member that records from other programs
// carry, and the markers the server writes into `attachedFile`. Every reader
// takes them from here, so a record belongs to the same year on the screen,
// on the receipt, in the export and in the register book.

#include <array>
#include <string_view>

namespace protocol {

// In order of precedence: a record holding two of them is read by the first.
inline constexpr std::array<std::string_view, 4> kFiscalYearKeys = {
    "financialYear", "financial_year", "fiscalYear", "fiscal_year"};

// The rank of `key` in kFiscalYearKeys, or -1 when it is not one of them.
[[nodiscard]] constexpr int fiscalYearKeyRank(std::string_view key)
{
    for (size_t i = 0; i < kFiscalYearKeys.size(); ++i)
        if (kFiscalYearKeys[i] == key) return int(i);
    return -1;
}

// A file the server serves from its demo folder: "darta-server:files/NAME".
inline constexpr std::string_view kFilesMarker = "darta-server:files/";
// An uploaded file: "darta-server:attachments/TOKEN/NAME".
inline constexpr std::string_view kAttachmentsMarker = "darta-server:attachments/";

} // namespace protocol
