/*
 * Reads each record's fiscal year and number once into numeric keys, then sorts record indices by
 * those keys in both directions. The distinct years become a newest-first list, and every record
 * gets its position in that list or -1. inFiscalYear later filters by comparing these positions,
 * without reading the texts again.
 */
#include "views/registerorder.h"

#include "calendar/fiscalyear.h"

#include <algorithm>
#include <limits>
#include <map>

namespace views {

namespace {

struct Key
{
    // A missing part sorts after every present one in either direction.
    bool hasYear = false;
    quint64 year = 0;
    bool hasNumber = false;
    quint64 number = 0;
};

} // namespace

RegisterOrder registerOrder(const RecordList &list, RecordList::Field numberField)
{
    const qsizetype n = list.size();
    RegisterOrder o;
    std::vector<Key> keys(static_cast<size_t>(n));
    std::map<quint64, qsizetype> firstWithYear; // first year -> first record holding it
    for (qsizetype i = 0; i < n; ++i) {
        Key &k = keys[size_t(i)];
        if (const auto y = bs::fiscalYearKey(list.utf8(i, RecordList::FinancialYear))) {
            k.hasYear = true;
            k.year = *y;
            // try_emplace leaves an existing entry alone, so a year's label comes from the first
            // record in list order.
            firstWithYear.try_emplace(*y, i);
        }
        if (const auto num = bs::leadingNumber(list.utf8(i, numberField))) {
            k.hasNumber = true;
            k.number = *num;
        }
    }
    const auto sorted = [&](bool newest) {
        std::vector<qsizetype> order(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            order[size_t(i)] = i;
        const auto before = [&](qsizetype a, qsizetype b) {
            const Key &x = keys[size_t(a)], &y = keys[size_t(b)];
            // Not switched by direction, which keeps records without a year last both ways. Two
            // such records both hold year 0 and go on to the number.
            if (x.hasYear != y.hasYear) return x.hasYear;
            if (x.year != y.year) return newest ? x.year > y.year : x.year < y.year;
            if (x.hasNumber != y.hasNumber) return x.hasNumber;
            return newest ? x.number > y.number : x.number < y.number;
        };
        // Oldest is not newest reversed: for 2080 no. 5, 2081 no. 3 and 2081 without a number,
        // newest gives 1, 2, 0 and oldest 0, 1, 2.
        std::stable_sort(order.begin(), order.end(), before);
        return order;
    };
    o.newest = sorted(true);
    o.oldest = sorted(false);
    std::map<quint64, int> indexOfYear;
    // The map ascends, so it is walked backwards; the size before push_back is the index the new
    // entry gets.
    for (auto it = firstWithYear.rbegin(); it != firstWithYear.rend(); ++it) {
        indexOfYear[it->first] = int(o.years.size());
        o.years.push_back({it->first, list.text(it->second, RecordList::FinancialYear).trimmed()});
    }
    o.yearOf.assign(size_t(n), -1);
    for (qsizetype i = 0; i < n; ++i)
        if (keys[size_t(i)].hasYear) o.yearOf[size_t(i)] = indexOfYear[keys[size_t(i)].year];
    return o;
}

std::vector<qsizetype> inFiscalYear(const RegisterOrder &o, const std::vector<qsizetype> &order,
                                    int year)
{
    if (year < 0) return order;
    std::vector<qsizetype> kept;
    for (const qsizetype i : order)
        if (o.yearOf[size_t(i)] == year) kept.push_back(i);
    return kept;
}

} // namespace views
