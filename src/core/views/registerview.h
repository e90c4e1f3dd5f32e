#pragma once
// Rules of the two register views (incoming Darta, outgoing Chalani): the
// table of what differs between them, the search filter over the prepared
// lower-case texts of a RecordList, and the display form of a value.

#include "backend/darta_chalani/registryservice.h"
#include "records/record.h"
#include "records/recordlist.h"
#include "records/searchquery.h"

#include <QString>
#include <QtGlobal>
#include <string_view>
#include <vector>

namespace views {

// When a value counts as empty for display.
enum class Emptiness {
    Untrimmed, // its text is empty (a text of blanks is shown as those blanks)
    Trimmed,   // its text is empty after trimming (a text of blanks is "N/A")
};

// Everything that differs between the two register views.
struct RegisterViewTable
{
    RegisterKind kind; // its number key and colours: registerTraits(kind)
    QString title;
    QString subtitle;
    QString searchHint;
    QString emptyWithSearch;
    QString emptyWithoutSearch;
    QString counterpartyPrefix;  // card line before receiverInfo
    QString numberHeading;       // table column 1
    QString counterpartyHeading; // table column 3
    QString dateHeading;         // table column 4
    Emptiness emptiness;

    [[nodiscard]] const RegisterTraits &traits() const { return registerTraits(kind); }
};

[[nodiscard]] const RegisterViewTable &registerViewTable(RegisterKind kind);

// The searched keys: subject, the number key, receiverInfo and documentType.
// Indices into `list` of the records whose lower-cased text of any searched
// key holds the trimmed, lower-cased query (its digits in either script),
// or whose romanised key holds a Latin query's (records::SearchQuery), in
// list order; every index when the trimmed query is empty.
[[nodiscard]] std::vector<qsizetype>
filterRecords(const RecordList &list, RecordList::Field numberField, const QString &searchQuery);
[[nodiscard]] std::vector<qsizetype> _filterDartas(const RecordList &list,
                                                   const QString &searchQuery);
[[nodiscard]] std::vector<qsizetype> _filterChalanis(const RecordList &list,
                                                     const QString &searchQuery);

// Whether the record at `i` matches a (non-empty) query.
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
[[nodiscard]] QString _formatValue(const Record *value, Emptiness rule);
// The same for record[key] (absent key, or a record that is not an object: "N/A").
[[nodiscard]] QString _formatValue(const Record &record, std::string_view key, Emptiness rule);

inline const QString notAvailable = QStringLiteral("N/A");

} // namespace views
