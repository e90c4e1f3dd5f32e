#pragma once
// The register book: a register printed as a PDF file, A4 landscape, the
// columns of the register's table, every page with the register's heading,
// the table's header row and "पृष्ठ N / M". The rows are the records given,
// in the order given (what a view shows: its fiscal year, search and order),
// so the caller chooses them; the fiscal-year label and the search text
// only go into the heading.
//
// The rows are measured on several threads at once (each with its own
// Pango context), and the pages drawn the same way into recordings that
// the calling thread copies into the file in page order. Heavy for a large
// register: call it off the UI thread.

#include "records/registertraits.h"
#include "records/recordlist.h"

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

namespace print {

struct BookOptions
{
    RegisterKind kind = RegisterKind::Darta;
    QString fiscalYear; // the year shown; empty: "All"
    QString search;     // the search text, shown when not blank
    QString printedOn;  // the BS date of printing; empty: today's, in Devanagari digits
    int threads = 0;    // 0: one per core (at most 8)
};

// Called from the calling thread now and then: work done of `total`.
using BookProgress = std::function<void(qsizetype done, qsizetype total)>;

struct BookResult
{
    int pages = 0;
    qsizetype rows = 0;
};

// Writes the book of list's records at `rows` to `path`, atomically (a
// temporary file moved into place). Throws PrintError, or PrintCancelled
// once `cancel` is set; either way nothing is written at `path`.
BookResult writeRegisterBook(const QString &path, const RecordList &list,
                             const std::vector<qsizetype> &rows, const BookOptions &options,
                             const BookProgress &progress = {},
                             const std::atomic<bool> *cancel = nullptr);

// The heading's first line: the register's name in Nepali and English.
[[nodiscard]] QString bookTitle(RegisterKind kind);
// "पृष्ठ N / M" in Devanagari digits.
[[nodiscard]] QString pageFooter(int page, int pages);

} // namespace print
