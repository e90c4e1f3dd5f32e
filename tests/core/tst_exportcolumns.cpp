// The column rules of the spreadsheet export, the table's fallbacks and the
// export search, over a table of record shapes.
#include "documents/exportcolumns.h"
#include "onepooltask.h"

#include <QTest>
#include <time.h>

using namespace documents;

namespace {
// Takes the case text through UTF-8, so Devanagari values survive. The text must be valid JSON,
// which an empty text is not; formatDate handles its empty case before coming here.
Record parse(const QString &text)
{
    return Record::parse(text.toStdString());
}
} // namespace

// Qt Test runs each slot once per row of the table built by the slot of the same name with _data
// added, so a new rule is usually a new row and not a new slot. The reader tests come first;
// fileRow, tableFallbacks and preparedInPieces then check the same rules through whole rows and
// sheets, where a missing value shows as an empty text, "-", "N/A" or "No" depending on the
// column.
class TestExportColumns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readString_data();
    void readString();
    void createdBy_data();
    void createdBy();
    void department_data();
    void department();
    void attachedAndFiscalYear_data();
    void attachedAndFiscalYear();
    void formatDate_data();
    void formatDate();
    void fileRow_data();
    void fileRow();
    void tableFallbacks_data();
    void tableFallbacks();
    void search_data();
    void search();
    void preparedInPieces_data();
    void preparedInPieces();
};

// Qt Test calls this once, before the first case, so the zone is set before formatDate reads a
// date.
void TestExportColumns::initTestCase()
{
    // Dates without a zone are local time: pin the zone so the cases hold anywhere.
    qputenv("TZ", "UTC");
    // qputenv only changes the environment; tzset makes the C library take the new zone from it.
    tzset();
}

void TestExportColumns::readString_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");
    // The keys are tried in this order, whatever order the object's members have. "c" is not among
    // them, so a row can use it for a member that must be ignored.
    const QStringList ab = {"a", "b"};
    QTest::newRow("first key") << R"({"a":"x","b":"y"})" << ab << "x";
    // Blanks decide only whether a text qualifies: "  " is passed over here, while " x " two rows
    // down comes back with its blanks kept.
    QTest::newRow("blank first key skipped") << R"({"a":"  ","b":"y"})" << ab << "y";
    QTest::newRow("null skipped") << R"({"a":null,"b":"y"})" << ab << "y";
    QTest::newRow("value untrimmed") << R"({"a":" x "})" << ab << " x ";
    QTest::newRow("number as text") << R"({"b":42})" << ab << "42";
    QTest::newRow("boolean as text") << R"({"a":false})" << ab << "false";
    QTest::newRow("none qualifies") << R"({"c":"x","a":""})" << ab << "-";
    // The parsed value is a JSON string with no members to look up, so the result is the same "-"
    // as for an object where no key qualifies.
    QTest::newRow("not an object") << R"("text")" << ab << "-";
    QTest::newRow("nested: name first") << R"({"a":{"id":3,"title":"T","name":"N"}})" << ab << "N";
    // The object holds three of the listed keys, id, department and departmentName. The last ranks
    // ahead of the other two, so "DN" is expected and neither "D" nor "3".
    QTest::newRow("nested: order name fullName title departmentName department id")
        << R"({"a":{"id":3,"department":"D","departmentName":"DN"}})" << ab << "DN";
    // The rule differs by level: an empty text directly under "a" is skipped in favour of the next
    // key, but inside the nested object an empty name ends the search and "T" is not used.
    QTest::newRow("nested: an empty text counts as present")
        << R"({"a":{"name":"","title":"T"}})" << ab << "";
    QTest::newRow("nested: null does not") << R"({"a":{"name":null,"id":7}})" << ab << "7";
    // The fallback is the object written as compact JSON, so the expected text has no blanks
    // between its parts.
    QTest::newRow("nested: none of the keys gives the object's own text")
        << R"({"a":{"code":"X1"}})" << ab << R"({"code":"X1"})";
}

void TestExportColumns::readString()
{
    QFETCH(QString, object);
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);
    const Record o = parse(object);
    // Both keys are taken by index, so each row needs at least two.
    const std::string k0 = keys[0].toStdString(), k1 = keys[1].toStdString();
    // The namespace is spelled out because inside this slot the plain name would find the slot
    // itself, which hides the function under test. The same holds for formatDate.
    QCOMPARE(documents::readString(o, {k0, k1}), expected);
}

void TestExportColumns::createdBy_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");
    QTest::newRow("object with only email") << R"({"createdBy":{"email":"a@b.np"}})"
                                            << "a@b.np";
    QTest::newRow("object: name before email") << R"({"createdBy":{"email":"a@b.np","name":"राम"}})"
                                               << "राम";
    // An object under createdBy closes the search even when it yields nothing: "C" under creator
    // is not reached and "-" is the result. Only a text or null lets the later keys have their
    // turn, as the blank text below does.
    QTest::newRow("object with none of the five keys is final")
        << R"({"createdBy":{"role":"x"},"creator":"C"})"
        << "-";
    QTest::newRow("plain name") << R"({"createdBy":"सीता"})"
                                << "सीता";
    QTest::newRow("blank text falls through") << R"({"createdBy":"  ","creator":"C"})"
                                              << "C";
    QTest::newRow("number id") << R"({"createdBy":5})"
                               << "5";
    // The null created_by is passed over, and userName is taken before addedBy although addedBy is
    // written first in the record. The rank of the keys counts, not their position.
    QTest::newRow("alternative keys in order")
        << R"({"addedBy":"A","userName":"U","created_by":null})"
        << "U";
    QTest::newRow("nothing") << "{}"
                             << "-";
}

void TestExportColumns::createdBy()
{
    QFETCH(QString, record);
    QFETCH(QString, expected);
    QCOMPARE(readCreatedBy(parse(record)), expected);
}

// The rows go down the sources from strongest to weakest: registrationUnit, unit, department, the
// department name keys, then departmentId. Where a row fills two sources, its expected value shows
// whether the stronger one ends the search or hands over.
void TestExportColumns::department_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");
    QTest::newRow("registrationUnit.department.name wins over all")
        << R"({"registrationUnit":{"department":{"name":"RU"}},"unit":{"department":"U"},
              "department":{"name":"D"},"departmentName":"DN"})"
        << "RU";
    // An id alone does not count as a name here, so the search moves to unit. The department
    // object at the top level is more lenient: its row further down accepts id 9 as "9".
    QTest::newRow("registrationUnit without a usable name goes on to unit")
        << R"({"registrationUnit":{"department":{"id":4}},"unit":{"departmentName":"U"}})"
        << "U";
    QTest::newRow("registrationUnit.department not an object is skipped")
        << R"({"registrationUnit":{"department":"x"},"department":"D"})"
        << "D";
    QTest::newRow("unit.department as an object gives its name")
        << R"({"unit":{"department":{"name":"UN"}}})"
        << "UN";
    QTest::newRow("department object wins over departmentName")
        << R"({"department":{"title":"DT"},"departmentName":"DN"})"
        << "DT";
    // As with createdBy, the object is final: "DN" stands ready in departmentName but "-" is
    // expected. A blank department text, in contrast, goes on to the next key.
    QTest::newRow("department object without names is final")
        << R"({"department":{"code":1},"departmentName":"DN"})"
        << "-";
    QTest::newRow("department object id") << R"({"department":{"id":9}})"
                                          << "9";
    QTest::newRow("department text") << R"({"department":"प्रशासन"})"
                                     << "प्रशासन";
    QTest::newRow("blank department text falls through")
        << R"({"department":" ","department_name":"DN2"})"
        << "DN2";
    // Unlike readString, which keeps a value's outer blanks, this reader strips them: " 4 " and
    // the number 4 both give "4".
    QTest::newRow("departmentId trimmed") << R"({"departmentId":" 4 "})"
                                          << "4";
    QTest::newRow("departmentId number") << R"({"departmentId":4})"
                                         << "4";
    QTest::newRow("nothing") << R"({"departmentId":""})"
                             << "-";
}

void TestExportColumns::department()
{
    QFETCH(QString, record);
    QFETCH(QString, expected);
    QCOMPARE(readDepartment(parse(record)), expected);
}

void TestExportColumns::attachedAndFiscalYear_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("attached");
    QTest::addColumn<QString>("fiscalYear");
    QTest::newRow("none") << "{}"
                          << "No"
                          << "-";
    // The raw literal holds two backslashes, which JSON reads as one; the expected text is an
    // ordinary literal, where two also mean one. Only the outer blanks go, so the blank inside "a
    // b.pdf" stays.
    QTest::newRow("trimmed path, financialYear")
        << R"({"attachedFile":"  C:\\a b.pdf ","financialYear":"२०८१/८२"})"
        << "C:\\a b.pdf"
        << "२०८१/८२";
    // financialYear is empty and financial_year is blank, so both are passed over and fiscal_year
    // is used. Its "81/82" comes back as written, not widened to "2081/82".
    QTest::newRow("blank attachment, later fiscal-year spellings")
        << R"({"attachedFile":"  ","financialYear":"","financial_year":" ","fiscal_year":"81/82"})"
        << "No"
        << "81/82";
    QTest::newRow("fiscalYear before fiscal_year") << R"({"fiscalYear":2081,"fiscal_year":"x"})"
                                                   << "No"
                                                   << "2081";
}

void TestExportColumns::attachedAndFiscalYear()
{
    QFETCH(QString, record);
    QFETCH(QString, attached);
    QFETCH(QString, fiscalYear);
    const Record r = parse(record);
    QCOMPARE(readAttachedValue(r), attached);
    QCOMPARE(readFinancialYear(r), fiscalYear);
}

// Expected dates are Bikram Sambat in Devanagari digits: 2024-06-02 is २०८१-०२-२० and the day
// before is २०८१-०२-१९. Times are first moved to Nepal's clock, 5:45 ahead of UTC, and what cannot
// be read as a date is returned as it stands.
void TestExportColumns::formatDate_data()
{
    QTest::addColumn<QString>("value"); // a JSON value; empty: missing
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << ""
                             << "N/A";
    QTest::newRow("null") << "null"
                          << "N/A";
    QTest::newRow("empty text") << R"("")"
                                << "N/A";
    QTest::newRow("entry-form date") << R"("2024-06-02")"
                                     << "२०८१-०२-२०";
    // 20:00 plus 5:45 is 01:45 on June 2, hence the 20th. In the next row 18:00 plus 5:45 is
    // 23:45, still June 1, hence the 19th.
    QTest::newRow("20:00 UTC is the next day in Nepal") << R"("2024-06-01T20:00:00Z")"
                                                        << "२०८१-०२-२०";
    QTest::newRow("18:00 UTC is still the same day in Nepal") << R"("2024-06-01T18:00:00.000Z")"
                                                              << "२०८१-०२-१९";
    // This instant is 19:15 UTC on June 1, so taking the day in UTC would wrongly give the 19th.
    QTest::newRow("an offset is that instant") << R"("2024-06-02T01:00:00+05:45")"
                                               << "२०८१-०२-२०";
    // Depends on the zone set in initTestCase. With the machine on Nepal time, 20:00 would stay on
    // June 1 and the result would be the 19th.
    QTest::newRow("no zone: local time (UTC here)") << R"("2024-06-01T20:00:00")"
                                                    << "२०८१-०२-२०";
    QTest::newRow("Devanagari digits unchanged") << R"("२०८१-०२-२०")"
                                                 << "२०८१-०२-२०";
    QTest::newRow("other order unchanged") << R"("02/06/2024")"
                                           << "02/06/2024";
    QTest::newRow("date-like but impossible: unchanged") << R"("2024-13-45")"
                                                         << "2024-13-45";
    QTest::newRow("date-like with junk after: unchanged") << R"("2024-06-02 garbage")"
                                                          << "2024-06-02 garbage";
    // The value is a JSON number without quotes; its digits are not taken for a date.
    QTest::newRow("a number as text") << "20240602"
                                      << "20240602";
}

void TestExportColumns::formatDate()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // An empty value stands for a missing one and is tried both ways a caller can meet it: a null
    // pointer, and a record that has neither of the keys asked for. The return keeps the empty
    // text away from parse.
    if (value.isEmpty()) {
        QCOMPARE(documents::formatDate(nullptr), expected);
        QCOMPARE(documents::formatDate(Record::object(), {"createdAt", "created_at"}), expected);
        return;
    }
    const Record v = parse(value);
    QCOMPARE(documents::formatDate(&v), expected);
}

// The eleven texts follow the column order: number, subject, document date, receiver, remarks,
// attachment, creator, department, fiscal year, created, updated. In the file a missing number,
// subject, receiver or remark is an empty text; the other columns carry their own fallback.
void TestExportColumns::fileRow_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("file");
    QTest::newRow("no keys at all")
        << "{}" << QStringList{"", "", "N/A", "", "", "No", "-", "-", "-", "N/A", "N/A"};
    // Both numbers are given, so 45 also shows that dartaNumber goes before chalaniNumber. The two
    // times fall on either side of midnight in Nepal, so swapped created and updated columns would
    // fail.
    QTest::newRow("full record")
        << R"({"dartaNumber":45,"chalaniNumber":9,"subject":"S","documentDate":"2024-06-02",
              "receiverInfo":"R","remarks":"M","attachedFile":"f.pdf","createdBy":"U",
              "department":"D","financialYear":"FY","createdAt":"2024-06-01T20:00:00Z",
              "updatedAt":"2024-06-01T18:00:00Z"})"
        << QStringList{"45", "S", "२०८१-०२-२०", "R",          "M",         "f.pdf",
                       "U",  "D", "FY",         "२०८१-०२-२०", "२०८१-०२-१९"};
    // The null createdAt does not block created_at, and the unreadable "x" passes through
    // unchanged.
    QTest::newRow("chalani number, snake-case times")
        << R"({"chalaniNumber":"C-7","created_at":"2024-06-02","updated_at":"x",
              "createdAt":null})"
        << QStringList{"C-7", "", "N/A", "", "", "No", "-", "-", "-", "२०८१-०२-२०", "x"};
    // Presence is what counts for the number: an empty dartaNumber is kept as the value, where
    // readString would have moved on to the next key.
    QTest::newRow("empty number is present: chalaniNumber not read")
        << R"({"dartaNumber":"","chalaniNumber":"9"})"
        << QStringList{"", "", "N/A", "", "", "No", "-", "-", "-", "N/A", "N/A"};
}

void TestExportColumns::fileRow()
{
    QFETCH(QString, record);
    QFETCH(QStringList, file);
    const ExportRow row = exportRow(parse(record));
    // Compares whole lists, so a changed number of columns fails here, before the loop below
    // indexes the expected list by column.
    QCOMPARE(QStringList(row.file.begin(), row.file.end()), file);
    // The prepared sheet holds the same values.
    const ExportSheet sheet = ExportSheet::fromRecords({parse(record)});
    QCOMPARE(sheet.rowCount(), 1);
    for (int c = 0; c < kExportColumnCount; ++c)
        QCOMPARE(sheet.fileText(0, c), file[c]);
}

// Only number, subject, receiver and remarks differ from what fileRow expects: the table puts a
// visible fallback where the file stays empty. The sheet must therefore still tell a missing value
// from an empty text, which the last row checks.
void TestExportColumns::tableFallbacks_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("table");
    QTest::newRow("missing values show the table's fallbacks")
        << "{}"
        << QStringList{"-", "विषय नभएको", "N/A", "-", "-", "No", "-", "-", "-", "N/A", "N/A"};
    QTest::newRow("null counts as missing")
        << R"({"dartaNumber":null,"subject":null,"receiverInfo":null,"remarks":null})"
        << QStringList{"-", "विषय नभएको", "N/A", "-", "-", "No", "-", "-", "-", "N/A", "N/A"};
    QTest::newRow("empty texts are present and stay empty")
        << R"({"dartaNumber":"","subject":"","receiverInfo":"","remarks":""})"
        << QStringList{"", "", "N/A", "", "", "No", "-", "-", "-", "N/A", "N/A"};
}

void TestExportColumns::tableFallbacks()
{
    QFETCH(QString, record);
    QFETCH(QStringList, table);
    const ExportSheet sheet = ExportSheet::fromRecords({parse(record)});
    QStringList got;
    for (int c = 0; c < kExportColumnCount; ++c)
        got << sheet.tableText(0, c);
    QCOMPARE(got, table);
}

// The numbers found are positions in the four-record list inside search(), in ascending order.
// Adding or moving a record there means updating these rows.
void TestExportColumns::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qsizetype>>("found");
    // Position 3 is the record without members: it is kept when nothing is asked for and matches
    // none of the other queries.
    QTest::newRow("empty keeps all") << "" << QList<qsizetype>{0, 1, 2, 3};
    QTest::newRow("blanks keep all") << "   " << QList<qsizetype>{0, 1, 2, 3};
    QTest::newRow("subject, any case, trimmed") << "  BUDGET " << QList<qsizetype>{0};
    // The match is on part of the number: record 0 is 45 itself, and record 2 is the text "1450",
    // which contains it.
    QTest::newRow("darta number") << "45" << QList<qsizetype>{0, 2};
    QTest::newRow("chalani number") << "c-9" << QList<qsizetype>{1};
    QTest::newRow("receiver in Devanagari") << "काठमाडौं" << QList<qsizetype>{1};
    // The word does stand in record 0, and the type of the next row in record 1, so the empty
    // results show that these fields are left out of the search.
    QTest::newRow("remarks are not searched") << "secretword" << QList<qsizetype>{};
    QTest::newRow("document type is not searched") << "परिपत्र" << QList<qsizetype>{};
    QTest::newRow("devanagari digits find ascii") << "४५" << QList<qsizetype>{0, 2};
    // Latin letters find the Devanagari कार्यालय in record 1.
    QTest::newRow("romanised receiver") << "karyalaya" << QList<qsizetype>{1};
}

void TestExportColumns::search()
{
    QFETCH(QString, query);
    QFETCH(QList<qsizetype>, found);
    const RecordList list = RecordList::fromJson(R"([
        {"dartaNumber":45,"subject":"Budget letter","remarks":"secretword"},
        {"chalaniNumber":"C-9","receiverInfo":"काठमाडौं कार्यालय","documentType":"परिपत्र"},
        {"dartaNumber":"1450","subject":"अर्को"},
        {}
    ])");
    const std::vector<qsizetype> got = exportSearch(list, query);
    QCOMPARE(QList<qsizetype>(got.begin(), got.end()), found);
}

void TestExportColumns::preparedInPieces_data()
{
    QTest::addColumn<bool>("inPoolTask");
    QTest::newRow("in the caller") << false;
    // As the export page prepares it: its pieces must not wait for the pool.
    QTest::newRow("in a task on a one-thread pool") << true;
}

void TestExportColumns::preparedInPieces()
{
    QFETCH(bool, inPoolTask);
    // More records than one piece of the parallel preparation: the joined
    // sheet is the sheet made one record after another.
    QByteArray json = "[";
    std::vector<Record> records;
    for (int i = 0; i < 9000; ++i) {
        Record r = Record::object();
        r["dartaNumber"] = i;
        // Records at multiples of three get no subject, so the fallback appears throughout the
        // sheet. The others carry quotes and a comma, which a CSV line has to quote, and their own
        // number, so a row joined in the wrong place is noticed.
        if (i % 3) r["subject"] = QStringLiteral("विषय \"%1\", =x").arg(i).toStdString();
        // Every fifth record has remarks set to null and the rest have none, so both forms of a
        // missing value occur.
        if (i % 5 == 0) r["remarks"] = nullptr;
        r["createdAt"] = "2024-06-01T20:00:00Z";
        if (i) json += ',';
        json += records::toJsonBytes(r);
        records.push_back(r);
    }
    json += ']';
    // The JSON is captured by value, so the task holds its own copy and does not lean on this
    // function's variable from another thread.
    const auto prepare = [json] { return ExportSheet::fromList(RecordList::fromJson(json)); };
    // The direct call fills the optional in any case; only the pool task can leave it empty, which
    // the next line reports. That check returns on failure, so the value is not moved out of an
    // empty optional.
    std::optional<ExportSheet> prepared = inPoolTask ? inOnePoolTask(prepare) : prepare();
    QVERIFY2(prepared, "the preparation did not finish");
    const ExportSheet pieces = std::move(*prepared);
    const ExportSheet whole = ExportSheet::fromRecords(records);
    QCOMPARE(pieces.rowCount(), whole.rowCount());
    QCOMPARE(pieces.byteSize(), whole.byteSize());
    for (qsizetype r = 0; r < whole.rowCount(); ++r) {
        QCOMPARE(pieces.csvLine(r), whole.csvLine(r));
        for (int c = 0; c < kExportColumnCount; ++c) {
            // Compared apart from the CSV line, because in the file a missing subject and an empty
            // one are the same text.
            QCOMPARE(pieces.missing(r, c), whole.missing(r, c));
            // Table texts are sampled, not compared in full: rows 0, 997, 1994 and so on up to
            // 8973.
            if (r % 997 == 0) QCOMPARE(pieces.tableText(r, c), whole.tableText(r, c));
        }
    }
    // Fixed values guard against both sheets being wrong in the same way. 8999 is the last record
    // and not a multiple of three, so it has its subject; 8997 is one, so the table shows the
    // fallback.
    QCOMPARE(pieces.fileText(8999, 1), QStringLiteral("विषय \"8999\", =x"));
    QCOMPARE(pieces.tableText(9000 - 3, 1), QStringLiteral("विषय नभएको"));
}

// Supplies a main with a core application only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestExportColumns)
#include "tst_exportcolumns.moc"
