// The profile page's rows: which record is shown, the fallbacks, and the
// text form of numbers.
#include "profilecontroller.h"

#include <QJsonDocument>
#include <QTest>

class TestProfileController : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void fromQml();
};

// The five values of a row stand in the order in which the page shows them: id, name, phone,
// department, ward. The name falls back to Unknown User, the other four to N/A.
void TestProfileController::rows_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("values");
    // There is no user member, so the map itself is searched; it has none of the five fields and
    // each one falls back.
    QTest::newRow("no user record") << QByteArray(R"({"error":"User data not found"})")
                                    << QStringList{"N/A", "Unknown User", "N/A", "N/A", "N/A"};
    // Numbers and text may be mixed in one record. The department "4" and the ward 5 both come out
    // as plain text.
    QTest::newRow("full user")
        << QByteArray(
               R"({"user":{"id":12,"name":"Ram Thapa","phoneNumber":"9800000001","departmentId":"4","wardNumber":5}})")
        << QStringList{"12", "Ram Thapa", "9800000001", "4", "5"};
    QTest::newRow("no ward number")
        << QByteArray(R"({"user":{"id":"u-1","name":"Sita","phoneNumber":"98","departmentId":2}})")
        << QStringList{"u-1", "Sita", "98", "2", "N/A"};
    // A null counts as missing, just like a field that is not there at all.
    QTest::newRow("nulls fall back")
        << QByteArray(R"({"user":{"id":null,"name":null,"wardNumber":null}})")
        << QStringList{"N/A", "Unknown User", "N/A", "N/A", "N/A"};
    // `user` that is not an object: the input map itself is shown.
    QTest::newRow("user not an object") << QByteArray(R"({"user":"x","id":3,"name":"Top"})")
                                        << QStringList{"3", "Top", "N/A", "N/A", "N/A"};
    // Empty text is a value, not a missing one, so it does not become Unknown User.
    QTest::newRow("empty name stays empty")
        << QByteArray(R"({"user":{"name":""}})") << QStringList{"N/A", "", "N/A", "N/A", "N/A"};
}

void TestProfileController::rows()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, values);
    const auto rows = ProfileController::rowsFor(records::parseJson(input));
    // Stops the test here if a row is missing, since the loop below reads five rows by index.
    QCOMPARE(rows.size(), 5);
    const QStringList labels{"User ID", "Full Name", "Phone Number", "Department ID",
                             "Ward Number"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(rows.at(i).label, labels.at(i));
        QCOMPARE(rows.at(i).value, values.at(i));
    }
}

void TestProfileController::fromQml()
{
    // The map as QML hands it over (numbers as JavaScript numbers).
    ProfileController c;
    // QML passes numbers as doubles. The id 12.0 must show as 12, without a decimal part.
    c.setInput(
        QVariantMap{{"user", QVariantMap{{"id", 12.0}, {"wardNumber", 7}, {"name", "Hari"}}}});
    const QVariantList rows = c.rows();
    // Each row reaches QML as a map with its text under "value". The index follows the same order
    // as the labels above: 0 is the id, 1 the name, 4 the ward.
    QCOMPARE(rows.at(0).toMap().value("value").toString(), QStringLiteral("12"));
    QCOMPARE(rows.at(1).toMap().value("value").toString(), QStringLiteral("Hari"));
    QCOMPARE(rows.at(4).toMap().value("value").toString(), QStringLiteral("7"));
}

// Runs with a QCoreApplication only, so this test needs no display.
QTEST_GUILESS_MAIN(TestProfileController)
#include "tst_profilecontroller.moc"
