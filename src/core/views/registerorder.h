#pragma once
// The order and the fiscal years of a register view: newest first by
// fiscal year (its first year) and then by number, both read as numbers in
// either digit script; records lacking them come last; ties keep the
// server's order. Worked out once per loaded list, off the UI thread.

#include "records/recordlist.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <string_view>
#include <vector>

namespace views {

struct FiscalYear
{
    quint64 firstYear = 0;
    QString label; // the text the register holds for it (the first record's, trimmed)
};

struct RegisterOrder
{
    std::vector<qsizetype> newest; // newest first
    std::vector<qsizetype> oldest; // oldest first (lacking ones still last)
    std::vector<FiscalYear> years; // the register's fiscal years, newest first
    // Per record, its index in `years`, or -1 when it has no readable fiscal year.
    std::vector<int> yearOf;
};

[[nodiscard]] RegisterOrder registerOrder(const RecordList &list, RecordList::Field numberField);

// The records of `order` in fiscal year `year` (an index into the years),
// in that order; all of them for -1.
[[nodiscard]] std::vector<qsizetype> inFiscalYear(const RegisterOrder &o,
                                                  const std::vector<qsizetype> &order, int year);

} // namespace views
