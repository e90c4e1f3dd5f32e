// RecordList: list shapes, raw slices, view-field text forms, search texts.
#include "base/serviceerror.h"
#include "records/record.h"
#include "records/recordlist.h"

#include <QTest>

// Qt Test runs the private slots in the order declared here and calls each one that has a _data
// partner once per row of that table. The tables hold raw JSON bytes, so the tests reach the
// parser directly and need no other setup.
class TestRecordList : public QObject
{
    Q_OBJECT
private slots:
    void shapes_data();
    void shapes();
    void rejected_data();
    void rejected();
    void slicesAreExact();
    void textForms_data();
    void textForms();
    void lowerCase();
    void cacheText();
    void replacing();
    void recordTextHelpers();
};

// The third column tells whether the input itself is the array: true for rows whose outermost
// value is an array, false when the records sit under "data" or there are none.
void TestRecordList::shapes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bare");
    QTest::newRow("bare array") << QByteArray(R"([{"id":1},{"id":2}])") << 2 << true;
    QTest::newRow("data member") << QByteArray(R"({"total":2,"data":[{"id":1},{"id":2}]})") << 2
                                 << false;
    QTest::newRow("empty array") << QByteArray("[]") << 0 << true;
    QTest::newRow("empty object") << QByteArray("{}") << 0 << false;
    // Valid JSON that holds no array of records gives an empty list, not an error. The rows from
    // here to "a string" pin that down for a wrong type under "data" and for a lone null, number
    // or text.
    QTest::newRow("data a number") << QByteArray(R"({"data":3})") << 0 << false;
    QTest::newRow("data an object") << QByteArray(R"({"data":{"id":1}})") << 0 << false;
    QTest::newRow("null") << QByteArray("null") << 0 << false;
    QTest::newRow("a number") << QByteArray("42") << 0 << false;
    QTest::newRow("a string") << QByteArray(R"("records")") << 0 << false;
    // Blanks around the outer array do not stop it from counting as bare, and an object without
    // members is still a record, hence size 2.
    QTest::newRow("whitespace around") << QByteArray(" \n[ {\"id\" : 1} ,\n{} ]\n") << 2 << true;
}

void TestRecordList::shapes()
{
    QFETCH(QByteArray, json);
    QFETCH(int, size);
    QFETCH(bool, bare);
    const RecordList list = RecordList::fromJson(json);
    QCOMPARE(list.size(), size);
    QCOMPARE(list.bytesAreBareArray(), bare);
    // Whatever the shape, the list's text is a JSON array of the same records.
    const Record array = Record::parse(list.toJsonArray().toStdString());
    // This check and the size check below must come before the loop, which indexes the parsed
    // array up to size.
    QVERIFY(array.is_array());
    QCOMPARE(int(array.size()), size);
    for (int i = 0; i < size; ++i)
        QVERIFY(array[size_t(i)] == list.record(i));
}

void TestRecordList::rejected_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("element a number") << QByteArray(R"([{"id":1},2])");
    QTest::newRow("element a string") << QByteArray(R"(["a"])");
    QTest::newRow("element null") << QByteArray(R"([null])");
    QTest::newRow("data element not object") << QByteArray(R"({"data":[[1]]})");
    // The first record is complete here, yet the input as a whole must be refused: a body cut off
    // in transit may not pass as a shorter list.
    QTest::newRow("cut half way") << QByteArray(R"([{"id":1},{"id":2,"subj)");
    QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>");
    QTest::newRow("empty body") << QByteArray("");
    QTest::newRow("trailing garbage") << QByteArray(R"([{"id":1}] x)");
    QTest::newRow("bad literal deep inside") << QByteArray(R"([{"id":1,"x":{"y":[tru]}}])");
    // This is not a raw literal, so C++ turns the escapes into the bytes FF and FE, which never
    // occur in UTF-8.
    QTest::newRow("ill-formed UTF-8") << QByteArray("[{\"subject\":\"\xff\xfe\"}]");
    QTest::newRow("error in an unused member") << QByteArray(R"({"meta":[1,],"data":[]})");
    // Members the views do not show are still read to the end.
    QTest::newRow("bad escape, unused member") << QByteArray(R"([{"x":"a\qb"}])");
    QTest::newRow("bad escape in a name") << QByteArray(R"([{"\x":1}])");
    // JSON allows no leading zero, so 01 is an error even inside a nested object.
    QTest::newRow("bad number, nested member") << QByteArray(R"([{"createdBy":{"id":01}}])");
    QTest::newRow("missing colon") << QByteArray(R"([{"id" 1}])");
    // C++ reads all the hex digits after \x, so the text holds the single byte 0x1B. JSON forbids
    // unescaped bytes below 0x20 in a string.
    QTest::newRow("control character in a text") << QByteArray("[{\"subject\":\"a\x01b\"}]");
    // A lone literal or number is accepted as an empty list, so these two rows check that the
    // parser also looks at what follows it: false passes, false1 does not.
    QTest::newRow("lone literal run on") << QByteArray("false1");
    QTest::newRow("lone number run on") << QByteArray("12a");
}

void TestRecordList::rejected()
{
    QFETCH(QByteArray, json);
    // QFAIL ends the function when nothing was thrown. The handler takes ServiceError only, so an
    // exception of another type escapes the slot and does not count as a proper refusal.
    try {
        (void)RecordList::fromJson(json);
        QFAIL("accepted");
    } catch (const ServiceError &e) {
        QCOMPARE(e.kind(), ServiceError::Kind::Decode);
        // Pages search for these words to tell a network failure.
        QVERIFY(!e.message().contains(QLatin1String("network")));
        QVERIFY(!e.message().contains(QLatin1String("Connection")));
    }
}

void TestRecordList::slicesAreExact()
{
    // Escaped quotes, brackets in strings, nesting and odd spacing.
    const QByteArray json = "[ {\"id\":\"a\\\"]}\",\"n\":{\"x\":[1,{\"y\":\"}\"}]}} ,"
                            "{\"subject\":\"\\\\\"}\n,{\"z\":[]} ]";
    const RecordList list = RecordList::fromJson(json);
    QCOMPARE(list.size(), 3);
    // The length is passed along with the pointer because the slice lies inside a longer text;
    // without it the copy would run on past the record's closing brace. The blank before the comma
    // must not be part of the slice.
    QCOMPARE(QByteArray(list.rawRecord(0).data(), qsizetype(list.rawRecord(0).size())),
             QByteArray("{\"id\":\"a\\\"]}\",\"n\":{\"x\":[1,{\"y\":\"}\"}]}}"));
    // The subject is one escaped backslash, so the quote after it does end the string. A scan that
    // looked back just one character would take that quote for an escaped one and run into the
    // next record.
    QCOMPARE(QByteArray(list.rawRecord(1).data(), qsizetype(list.rawRecord(1).size())),
             QByteArray("{\"subject\":\"\\\\\"}"));
    // Unlike rawRecord, text gives the unescaped value: the slice holds a\"]} and the text is
    // a"]}.
    QCOMPARE(list.text(0, RecordList::Id), QStringLiteral("a\"]}"));
    QCOMPARE(list.text(1, RecordList::Subject), QStringLiteral("\\"));

    // Member order and unknown members survive.
    const RecordList ordered =
        RecordList::fromJson(R"([{"zeta":1,"id":7,"alpha":{"b":2,"a":1},"subject":"s"}])");
    const Record r = ordered.record(0);
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it)
        keys.push_back(it.key());
    QCOMPARE(keys, (std::vector<std::string>{"zeta", "id", "alpha", "subject"}));
    QCOMPARE(records::toJsonBytes(r),
             QByteArray(R"({"zeta":1,"id":7,"alpha":{"b":2,"a":1},"subject":"s"})"));
}

void TestRecordList::textForms_data()
{
    // Each value is raw JSON that the test pastes in as the "id" member. Only null counts as not
    // present; an empty text is present although its text is empty, so has and text must both be
    // checked.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QByteArray(R"("१२३")") << true << QStringLiteral("१२३");
    QTest::newRow("integer") << QByteArray("12") << true << QStringLiteral("12");
    QTest::newRow("negative") << QByteArray("-3") << true << QStringLiteral("-3");
    // This is 2^64 - 1, too large for a signed 64-bit integer and not exact as a double, so a
    // detour through either type would change the digits.
    QTest::newRow("large unsigned")
        << QByteArray("18446744073709551615") << true << QStringLiteral("18446744073709551615");
    QTest::newRow("fraction") << QByteArray("2.5") << true << QStringLiteral("2.5");
    QTest::newRow("true") << QByteArray("true") << true << QStringLiteral("true");
    QTest::newRow("false") << QByteArray("false") << true << QStringLiteral("false");
    QTest::newRow("null") << QByteArray("null") << false << QString();
    QTest::newRow("empty text") << QByteArray(R"("")") << true << QString();
    // An object is given as compact JSON, so the blanks of the input are gone from the expected
    // text.
    QTest::newRow("object") << QByteArray(R"({ "a" : [1, 2] })") << true
                            << QStringLiteral(R"({"a":[1,2]})");
}

void TestRecordList::textForms()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, present);
    QFETCH(QString, text);
    const RecordList list = RecordList::fromJson("[{\"id\":" + value + "}]");
    QCOMPARE(list.has(0, RecordList::Id), present);
    QCOMPARE(list.text(0, RecordList::Id), text);
    // The record's own text form agrees with the prepared one.
    QCOMPARE(textValue(list.record(0), "id").has_value(), present);
    QCOMPARE(textOf(list.record(0), "id"), text);
    QVERIFY(!list.has(0, RecordList::Subject)); // absent
}

void TestRecordList::lowerCase()
{
    const RecordList list = RecordList::fromJson(
        R"([{"subject":"Budget ABC","dartaNumber":"D-12","receiverInfo":"काठमाडौं","remarks":"KEEP"},)"
        R"({"subject":"ÉCOLE \u0915","documentType":"Ab\"C","dartaNumber":12}])");
    // Folded beyond ASCII, after unescaping; a number by its digits.
    QCOMPARE(list.lower(1, RecordList::Subject), std::string_view("école क"));
    // Making the lower-cased form must leave the text shown to the user in its own case.
    QCOMPARE(list.text(1, RecordList::Subject), QStringLiteral("ÉCOLE क"));
    QCOMPARE(list.lower(1, RecordList::DocumentType), std::string_view("ab\"c"));
    QCOMPARE(list.lower(1, RecordList::DartaNumber), std::string_view("12"));
    QCOMPARE(list.lower(0, RecordList::Subject), std::string_view("budget abc"));
    QCOMPARE(list.lower(0, RecordList::DartaNumber), std::string_view("d-12"));
    // Devanagari has no upper or lower case, so its text must come through folding unchanged.
    QCOMPARE(list.lower(0, RecordList::ReceiverInfo), std::string_view("काठमाडौं"));
    QCOMPARE(list.text(0, RecordList::Subject), QStringLiteral("Budget ABC"));
    // Fields that are not searched have no lower-cased form of their own.
    QCOMPARE(list.lower(0, RecordList::Remarks), std::string_view("KEEP"));
    QVERIFY(list.lower(0, RecordList::DocumentType).empty());
}

void TestRecordList::cacheText()
{
    const QByteArray bare = R"([{"id":1,"x":"y"}])";
    const RecordList a = RecordList::fromJson(bare);
    QCOMPARE(a.toJsonArray(), bare);
    QVERIFY(a.toJsonArray().constData() == a.toJsonArray().constData()); // shared, no copy

    const RecordList copy = a;
    QVERIFY(copy.sharesDataWith(a));

    const RecordList wrapped = RecordList::fromJson(R"({"data":[{"id":1,"x":"y"}],"n":1})");
    // The wrapped list gives the same bytes as the bare one: the "data" wrapper and its neighbour
    // "n" are dropped, and the array is kept as it was written.
    QCOMPARE(wrapped.toJsonArray(), bare);
}

void TestRecordList::replacing()
{
    const RecordList list = RecordList::fromJson(R"([{"id":1},{"id":"2"},{"id":3}])");
    // Ids are compared by their text form, so the text "2" and the number 3 are both found, and an
    // id that no record has gives -1.
    QCOMPARE(list.indexOfId(QStringLiteral("2")), 1);
    QCOMPARE(list.indexOfId(QStringLiteral("3")), 2);
    QCOMPARE(list.indexOfId(QStringLiteral("4")), -1);
    // Only the element at index 1 changes; the records before and after it and the commas between
    // them stay byte for byte.
    QCOMPARE(list.toJsonArrayReplacing(1, R"({"id":"2","s":1})"),
             QByteArray(R"([{"id":1},{"id":"2","s":1},{"id":3}])"));
}

void TestRecordList::recordTextHelpers()
{
    const Record r = Record::parse(R"({"a":null,"b":0,"c":"x","financial_year":"2081/82"})");
    // A null member and a missing one both give no value, while the number 0 below is a value with
    // the text "0".
    QVERIFY(!textValue(r, "a"));
    QVERIFY(!textValue(r, "missing"));
    QCOMPARE(textOf(r, "b"), QStringLiteral("0"));
    // Keys are tried in the order given: financialYear is absent, so financial_year answers. With
    // value_or, a missing result shows up as a failed comparison.
    QCOMPARE(records::firstTextValue(r, {"financialYear", "financial_year"}).value_or(QString()),
             QStringLiteral("2081/82"));
    QVERIFY(!textValue(Record::array(), "a"));

    // A merge keeps positions and appends new members.
    const Record merged = records::mergedRecord(Record::parse(R"({"id":1,"s":"a","r":"k"})"),
                                                Record::parse(R"({"s":"b","new":true})"));
    // "s" takes the new value but stays second, "r" is kept because the second record does not
    // mention it, and "new" goes to the end.
    QCOMPARE(records::toJsonBytes(merged), QByteArray(R"({"id":1,"s":"b","r":"k","new":true})"));
}

QTEST_GUILESS_MAIN(TestRecordList)
#include "tst_recordlist.moc"
