#pragma once
// The records of a whole register that a search, as typed, keeps: the path
// a register view's model takes (records::SearchQuery, then
// views::keepMatching), here over every record in list order.

#include "records/recordlist.h"
#include "records/registertraits.h"
#include "records/searchquery.h"
#include "views/registerview.h"

#include <QString>
#include <numeric>
#include <vector>

inline std::vector<qsizetype> keptBySearch(const RecordList &list, RegisterKind kind,
                                           const QString &typed)
{
    std::vector<qsizetype> every(size_t(list.size()));
    std::iota(every.begin(), every.end(), qsizetype(0));
    return views::keepMatching(list, every, registerTraits(kind).numberField,
                               records::SearchQuery(typed));
}
