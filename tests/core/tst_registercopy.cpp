// The register copy on disk: a whole list and a journal of change sets that
// read back as the list with every change applied; the copy of another
// server or user, and one that cannot be read, is never returned and is
// removed; a grown journal is folded into a new whole list.
#include "awaitoutcome.h"
#include "backend/registers/registercopy.h"
#include "platform/preferencesstore.h"
#include "records/registertraits.h"

#include <QStandardPaths>
#include <QTest>

// Exercises RegisterCopy against an in-memory preferences store, so that a test can look up by key
// what was written or removed. A list made from JSON goes in through writeWhole, whose returned
// state carries the list, the generation and the cursor. Later changes are first merged with
// applied and then stored with append, which gives the state that the next append must start from.
// A fresh read then has to give back the same records, cursor and entry count. The macro lets a
// CopyOwner travel in a test data column.
Q_DECLARE_METATYPE(CopyOwner)

namespace {

// The header text in unusableCopyIsDroppedNeverShown_data spells out this same server and user.
// Change both together, or its rows would be dropped for a foreign owner instead of for the fault
// each one is about.
const CopyOwner kOwner{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("8")};

RecordList listOf(const QByteArray &json)
{
    return RecordList::fromJson(json);
}

// Flattens a list to "id:subject" strings, so one comparison covers order, ids and content. A
// record without a subject gives a bare "9:".
QStringList subjects(const RecordList &list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.size(); ++i)
        out << list.text(i, RecordList::Id) + QLatin1Char(':') + list.text(i, RecordList::Subject);
    return out;
}

} // namespace

class TestRegisterCopy : public QObject
{
    Q_OBJECT
private slots:
    // Test mode moves the standard paths to a separate test location, away from the user's own
    // data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void appliedReplacesAndAdds_data();
    void appliedReplacesAndAdds();
    void journalReadsBackAsTheList();
    void unusableCopyIsDroppedNeverShown_data();
    void unusableCopyIsDroppedNeverShown();
    void grownJournalIsFolded();
};

void TestRegisterCopy::appliedReplacesAndAdds_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("changes");
    QTest::addColumn<QStringList>("expected");
    const QByteArray base = R"([{"id":1,"subject":"a"},{"id":2,"subject":"b"}])";
    QTest::newRow("changed in place")
        << base << QByteArray(R"([{"id":2,"subject":"B"}])") << QStringList{"1:a", "2:B"};
    QTest::newRow("new at the end")
        << base << QByteArray(R"([{"id":3,"subject":"c"}])") << QStringList{"1:a", "2:b", "3:c"};
    // Id 3 is first added at the end as "c", then the second change to it replaces that new
    // record, so it appears once as "3:C".
    QTest::newRow("last change of an id wins")
        << base
        << QByteArray(R"([{"id":3,"subject":"c"},{"id":1,"subject":"x"},{"id":3,"subject":"C"}])")
        << QStringList{"1:x", "2:b", "3:C"};
    QTest::newRow("id as text and as number are one record")
        << base << QByteArray(R"([{"id":"1","subject":"t"}])") << QStringList{"1:t", "2:b"};
    QTest::newRow("no changes") << base << QByteArray("[]") << QStringList{"1:a", "2:b"};
}

void TestRegisterCopy::appliedReplacesAndAdds()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, changes);
    QFETCH(QStringList, expected);
    const RecordList merged = RegisterCopy::applied(listOf(base), listOf(changes));
    QCOMPARE(subjects(merged), expected);
    QVERIFY(merged.bytesAreBareArray());
}

void TestRegisterCopy::journalReadsBackAsTheList()
{
    MemoryPreferencesStore store;
    const RegisterCopy copy(&store, RegisterKind::Darta, kOwner);
    const auto whole =
        awaitOutcome(copy.writeWhole(listOf(R"([{"id":1,"subject":"a"}])"), "d.0.5"));
    QVERIFY2(whole.ok(), qPrintable(whole.error));
    RegisterCopyState state = *whole.value;
    // Bytes of the whole list before any change, compared after the loop to show that append left
    // them alone.
    const QByteArray baseBefore = *store.value(copy.baseKey());
    // Two change sets: each is one small entry; the whole list is not written again.
    for (const auto &[changes, cursor] :
         {std::pair{QByteArray(R"([{"id":2,"subject":"b"}])"), QByteArray("d.0.6")},
          std::pair{QByteArray(R"([{"id":1,"subject":"A"}])"), QByteArray("d.0.7")}}) {
        // The state handed to append already has the change merged into its list, and the change
        // set is passed beside it for the journal. Carrying the returned state forward makes the
        // second round entry 2 rather than entry 1 again.
        state.list = RegisterCopy::applied(state.list, listOf(changes));
        const auto appended = awaitOutcome(copy.append(state, listOf(changes), cursor));
        QVERIFY2(appended.ok(), qPrintable(appended.error));
        state = *appended.value;
    }
    QCOMPARE(*store.value(copy.baseKey()), baseBefore);
    QVERIFY(store.value(copy.entryKey(2)));
    QVERIFY(store.value(copy.entryKey(2))->size() < 200);

    const auto read = awaitOutcome(copy.read());
    // Two layers are checked: ok tells that the read did not fail, the inner optional tells
    // whether a copy was found. Hence the double dereference below.
    QVERIFY(read.ok() && *read.value);
    const RegisterCopyState &back = **read.value;
    QCOMPARE(subjects(back.list), (QStringList{"1:A", "2:b"}));
    QCOMPARE(back.cursor, QByteArray("d.0.7"));
    QCOMPARE(back.journalEntries, 2);
    QVERIFY(back.savedAt.isValid());

    // A new whole list hides the old journal and removes it.
    const auto again = awaitOutcome(copy.writeWhole(listOf(R"([{"id":9}])"), "d.0.9", back));
    QVERIFY(again.ok());
    QVERIFY(!store.value(copy.entryKey(1)));
    const auto reread = awaitOutcome(copy.read());
    QCOMPARE(subjects((*reread.value)->list), QStringList{"9:"});
    QCOMPARE((*reread.value)->cursor, QByteArray("d.0.9"));
}

void TestRegisterCopy::unusableCopyIsDroppedNeverShown_data()
{
    QTest::addColumn<QByteArray>("base");  // written as the whole list; "-" keeps a good one
    QTest::addColumn<QByteArray>("entry"); // written as journal entry 1 when not empty
    QTest::addColumn<CopyOwner>("reader");
    const QByteArray header =
        R"({"format":1,"generation":"g","cursor":"d.0.1","savedAt":"2026-01-01T00:00:00Z","server":"http://127.0.0.1:9","user":"8"})";
    QTest::newRow("another user") << QByteArray("-") << QByteArray()
                                  << CopyOwner{kOwner.server, QStringLiteral("7")};
    QTest::newRow("another server") << QByteArray("-") << QByteArray()
                                    << CopyOwner{QStringLiteral("https://x.example"), kOwner.user};
    QTest::newRow("cut array") << header + "\n[{\"id\":1},{\"id\"" << QByteArray() << kOwner;
    QTest::newRow("no header") << QByteArray(R"([{"id":1}])") << QByteArray() << kOwner;
    QTest::newRow("another format")
        << QByteArray(header).replace("\"format\":1", "\"format\":2") + "\n[]" << QByteArray()
        << kOwner;
    QTest::newRow("not records") << header + "\n[1,2]" << QByteArray() << kOwner;
    // The base is a valid empty list of generation "g" and the entry names the same generation, so
    // the entry's unreadable body is the only fault. One bad entry costs the whole copy.
    QTest::newRow("corrupt journal entry") << header + "\n[]"
                                           << QByteArray(R"({"format":1,"generation":"g"})"
                                                         "\n[{]")
                                           << kOwner;
}

void TestRegisterCopy::unusableCopyIsDroppedNeverShown()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, entry);
    QFETCH(CopyOwner, reader);
    MemoryPreferencesStore store;
    const RegisterCopy writer(&store, RegisterKind::Chalani, kOwner);
    if (base == "-")
        QVERIFY(awaitOutcome(writer.writeWhole(listOf(R"([{"id":1}])"), "c.0.1")).ok());
    else
        store.setValue(writer.baseKey(), base);
    if (!entry.isEmpty()) store.setValue(writer.entryKey(1), entry);

    const auto read = awaitOutcome(RegisterCopy(&store, RegisterKind::Chalani, reader).read());
    // An unusable copy is no error to the caller: read succeeds and gives an empty value.
    QVERIFY2(read.ok(), qPrintable(read.error));
    QVERIFY(!*read.value);
    QVERIFY(!store.value(writer.baseKey()));
    QVERIFY(!store.value(writer.entryKey(1)));
}

void TestRegisterCopy::grownJournalIsFolded()
{
    MemoryPreferencesStore store;
    const RegisterCopy copy(&store, RegisterKind::Darta, kOwner);
    RegisterCopyState state = *awaitOutcome(copy.writeWhole(listOf("[]"), "d.0.0")).value;
    int folded = 0;
    for (int n = 1; n <= 80; ++n) {
        const RecordList change =
            listOf("[{\"id\":" + QByteArray::number(n) + ",\"subject\":\"s\"}]");
        state.list = RegisterCopy::applied(state.list, change);
        // Kept from before the append, because a new generation in the returned state is the sign
        // that the journal was folded.
        const QByteArray generation = state.generation;
        state = *awaitOutcome(copy.append(state, change, "d.0." + QByteArray::number(n))).value;
        if (state.generation != generation) {
            ++folded;
            QCOMPARE(state.journalEntries, 0);
            QVERIFY(!store.value(copy.entryKey(1)));
        }
    }
    QVERIFY(folded >= 1);
    const auto read = awaitOutcome(copy.read());
    // All 80 ids differ, so none may be lost, whether it was folded into the whole list or still
    // sits in the journal.
    QCOMPARE((*read.value)->list.size(), 80);
    QCOMPARE((*read.value)->cursor, QByteArray("d.0.80"));
}

QTEST_GUILESS_MAIN(TestRegisterCopy)
#include "tst_registercopy.moc"
