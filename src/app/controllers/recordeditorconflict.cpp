// The editor's answer to a record that another clerk changed since it was loaded.
#include "recordeditorcontroller.h"
#include "recordhistorycontroller.h"

const QString RecordEditorController::conflictTitle =
    QStringLiteral("यो अभिलेख अर्को प्रयोगकर्ताले भर्खरै परिवर्तन गर्नुभयो। (Another user has just "
                   "changed this record.)");

// Makes a row for each member of `mine` that differs between the loaded and the stored record.
// With subject "A" loaded, "B" stored and "C" typed, the row shows "B" against "C"; had the stored
// one still been "A", there would be no row, as only this clerk changed it.
QVariantList RecordEditorController::conflictRowsFor(const RegisterTraits &t, const Record &loaded,
                                                     const Record &stored, const Record &mine)
{
    QVariantList rows;
    if (!mine.is_object() || !stored.is_object()) return rows;
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        const std::string &key = it.key();
        const auto before = loaded.find(key);
        const auto now = stored.find(key);
        const bool hadBefore = before != loaded.end();
        const bool hasNow = now != stored.end();
        // Skips a member that is absent on both sides or equal on both. The values are compared
        // only when both exist, so an end iterator is not read. A member added or removed by the
        // other clerk gets a row, with an empty text for a removed one.
        if (hadBefore == hasNow && (!hasNow || *before == *now)) continue;
        const auto text = [](const Record &object, const std::string &k) {
            return records::textValue(object, k).value_or(QString());
        };
        rows.append(QVariantMap{{QStringLiteral("label"), RecordHistoryController::memberLabel(
                                                              t.kind, QString::fromStdString(key))},
                                {QStringLiteral("theirs"), text(stored, key)},
                                {QStringLiteral("mine"), text(mine, key)}});
    }
    return rows;
}

void RecordEditorController::setConflict(const Record &stored, const Record &mine)
{
    // A `stored` that is not an object clears the conflict: callers pass an empty Record() for
    // that.
    m_conflict = stored;
    m_conflictRows =
        stored.is_object() ? conflictRowsFor(m_table->traits, m_record, stored, mine) : QVariantList();
    // A change the clerk cannot see (a member this editor does not send) is
    // still a change: say so with one row.
    if (stored.is_object() && m_conflictRows.isEmpty())
        m_conflictRows.append(QVariantMap{
            {QStringLiteral("label"), QStringLiteral("version")},
            {QStringLiteral("theirs"), records::textValue(stored, "version").value_or("")},
            {QStringLiteral("mine"), records::textValue(m_record, "version").value_or("")}});
    emit conflictChanged();
}

void RecordEditorController::keepMine()
{
    if (!m_conflict.is_object()) return;
    // The inputs stay; the save now starts from the version the other clerk made.
    const auto version = m_conflict.find("version");
    // Copied before setConflict replaces m_conflict, into which the iterator points. With version
    // 4 loaded and 5 stored, the next save starts from 5; m_record's other members stay as they
    // were loaded.
    if (version != m_conflict.end()) m_record["version"] = *version;
    setConflict(Record(), Record());
    save();
}

void RecordEditorController::takeTheirs()
{
    if (!m_conflict.is_object()) return;
    // A copy is needed because the next line empties m_conflict. Loading it through setRecordJson
    // then refills the inputs, so the clerk's own edits are given up.
    const Record stored = m_conflict;
    setConflict(Record(), Record());
    setRecordJson(QString::fromUtf8(records::toJsonBytes(stored)));
}
