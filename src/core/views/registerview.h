#pragma once
// Rules of the two register views (incoming Darta, outgoing Chalani; what
// differs between them: registerTraits): the search filter over the prepared
// lower-case texts of a RecordList, and the display form of a value.

#include "records/record.h"
#include "records/recordlist.h"
#include "records/registertraits.h"
#include "records/searchquery.h"

#include <QString>
#include <QtGlobal>
#include <string_view>
#include <vector>

namespace views {

// The searched keys: subject, the number key, receiverInfo and documentType.
// Whether the record at `i` matches a (non-empty) query: the lower-cased
// text of a searched key holds the trimmed, lower-cased query (its digits in
// either script), or a romanised key holds a Latin query's
// (records::SearchQuery); a receipt's code matches its one record.
[[nodiscard]] bool matches(const RecordList &list, qsizetype i, RecordList::Field numberField,
                           const records::SearchQuery &query);
// The records among `candidates` (indices into `list`) that match a query,
// in the order of `candidates`; all of them for an empty query. A query that
// narrows a previous one (records::SearchQuery::narrows) keeps only records
// that one kept: search those alone.
[[nodiscard]] std::vector<qsizetype> keepMatching(const RecordList &list,
                                                  const std::vector<qsizetype> &candidates,
                                                  RecordList::Field numberField,
                                                  const records::SearchQuery &query);

// Display text of a value: "N/A" when absent (null pointer), null or empty
// by `rule`; "हो (Yes)"/"होइन (No)" for a boolean; a BS date in Devanagari
// digits for a readable date-like text; otherwise the value's text.
[[nodiscard]] QString formatValue(const Record *value, Emptiness rule);
// The same for record[key] (absent key, or a record that is not an object: "N/A").
[[nodiscard]] QString formatValue(const Record &record, std::string_view key, Emptiness rule);

inline const QString notAvailable = QStringLiteral("N/A");

} // namespace views
