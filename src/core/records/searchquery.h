#pragma once
// How every search of a register matches a record's text: the typed query
// prepared once (trimmed, lower-cased), its digits read in either script,
// and for a query typed in Latin letters its romanised key, matched against
// the loose Latin keys the list keeps of its Devanagari (and other) texts.

#include "records/recordlist.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>

namespace records {

// The loose Latin key of a lower-cased UTF-8 text, appended to `out`.
// Devanagari is read as Latin letters (its inherent vowels included), then
// both scripts are folded by one rule, letter by letter:
// - "a" and "e" are left out, and an "i" right after them (ai, ei: ै), so
//   the inherent a may be typed or not and ै may be typed a, ai or e;
//   "o" is "u" (ौ typed o, au or u); long and short vowels are alike;
// - a letter right after the same letter counts once (ii, uu, kk), also in
//   the script; the inherent a between two letters keeps them two (ललित is
//   "lalit", both ways);
// - "h" right after a consonant is left out (kh, ch, chh, sh: so श, ष and
//   स meet in "s"), but not after a vowel (महा: "maha");
// - "n" or "m" right before a consonant other than n, m or h is left out:
//   ं typed n, m or not at all, and a nasal typed where the script has
//   none (kathmandu for काठमाडौं);
// - "w" and "b" are "v" (व typed v, w or b), "f" is "p", "x" is "ks",
//   "ru" is "ri" (ऋ); digits of either script are ASCII; any
//   run of other characters is one blank.
// A match is the query's key found as a substring of a text's key.
void appendRomanised(std::string_view lowerUtf8, std::string &out);
[[nodiscard]] std::string romanised(std::string_view lowerUtf8);

// A query as the searches use it. Empty when the trimmed query is empty
// (every record is kept).
class SearchQuery
{
public:
    SearchQuery() = default;
    explicit SearchQuery(const QString &typed);

    [[nodiscard]] bool isEmpty() const { return m_text.isEmpty(); }
    // The trimmed, lower-cased query (UTF-8), as preparedQuery makes it.
    [[nodiscard]] const QByteArray &text() const { return m_text; }
    // The romanised key, when the query holds two or more Latin letters and
    // its key is not empty; otherwise empty (Latin keys are not matched).
    // A last n or m that the next letter could leave out is left off it.
    [[nodiscard]] const std::string &romanisedKey() const { return m_key; }

    // Whether a lower-cased text holds the query, its digits in either script.
    [[nodiscard]] bool inText(std::string_view lower) const;
    // Whether a text's romanised key holds the query's (never, without one).
    [[nodiscard]] bool inKey(std::string_view key) const;

    // Whether the query is a receipt's code as a scanner types it,
    // "DARTA <fiscal year> <number>" (ASCII digits; Devanagari digits and
    // any case are read alike). Such a query finds exactly the record of that
    // number and fiscal year, and only in a register numbered by `dartaNumber`.
    [[nodiscard]] bool isReceiptCode() const { return !m_codeYear.empty(); }
    // Whether record i is the one a receipt code names; `numberField` is the
    // register's number field.
    [[nodiscard]] bool codeMatches(const RecordList &list, qsizetype i,
                                   RecordList::Field numberField) const;

    // Whether record i matches in any of `fields` (searched fields of the
    // list, the register's number first): by text first, then by romanised
    // key; a receipt code by number and fiscal year.
    [[nodiscard]] bool matches(const RecordList &list, qsizetype i,
                               std::initializer_list<RecordList::Field> fields) const
    {
        if (isReceiptCode()) return fields.size() && codeMatches(list, i, *fields.begin());
        for (const RecordList::Field f : fields)
            if (inText(list.lower(i, f))) return true;
        if (m_key.empty()) return false;
        for (const RecordList::Field f : fields)
            if (inKey(list.searchKey(i, f))) return true;
        return false;
    }

    // Whether every record this query keeps is kept by `previous`, so that
    // only those need a look: the query holds the previous one, and its
    // romanised key (if any) holds the previous one's.
    [[nodiscard]] bool narrows(const SearchQuery &previous) const;

private:
    QByteArray m_text;
    QByteArray m_ascii;      // digits as ASCII, when that differs from m_text
    QByteArray m_devanagari; // digits as Devanagari, when that differs from m_text
    std::string m_key;
    std::string m_codeYear, m_codeNumber; // a receipt code's, ASCII digits
};

// A number or fiscal year as a receipt code holds it: trimmed, digits in
// ASCII, lower-cased.
[[nodiscard]] std::string codeForm(std::string_view lowerUtf8);

} // namespace records
