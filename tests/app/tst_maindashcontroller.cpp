// The dashboard frame's rules: page titles, the content-area fallback, the
// administrative entry, today's BS date text, the user block's fallbacks, the
// side-bar entries per language, the zoom presets, and the stored session
// (read once, removed on logout).
#include "appservices.h"
#include "languagecontroller.h"
#include "maindashcontroller.h"
#include "scriptedserver.h"

#include "base/serviceerror.h"
#include "platform/securestore.h"

#include <QColor>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <qt6keychain/keychain.h>

// Lets std::optional<Record> travel inside a QVariant, which is how addColumn, the row stream and
// QFETCH hand the user records to administrative and userBlock. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace that follows.
Q_DECLARE_METATYPE(std::optional<Record>)

namespace {
// Builds the stored-user value of a test row. A null pointer stands for "nobody signed in" and
// gives nullopt; other text goes through records::parseJson, so the rows hold a record parsed from
// JSON and not one put together by hand.
std::optional<Record> user(const char *json)
{
    // The null case must be answered before the conversion: QByteArray(nullptr) is simply empty,
    // so a missing user would otherwise reach the parser as empty text.
    if (!json) return std::nullopt;
    return records::parseJson(QByteArray(json));
}
} // namespace

// QTest pairs each slot ending in _data with the slot of the same name and runs that slot once per
// row. init and cleanup run around every such row, so a row may switch the language without
// disturbing the next one.
class TestMainDashController : public QObject
{
    Q_OBJECT

private slots:
    // The language lives in one process-wide instance, and several tests toggle it. Starting from
    // Nepali lets a test compare the Nepali text first and reach English with a single
    // toggleLanguage().
    void init() { LanguageController::instance()->setLanguage(AppLanguage::Nepali); }
    // QTest calls this even when a failed QCOMPARE has left the test early, so a test that stopped
    // between toggle and end does not leave English behind.
    void cleanup() { LanguageController::instance()->setLanguage(AppLanguage::Nepali); }

    void pageTitle_data();
    void pageTitle();
    void contentIndex_data();
    void contentIndex();
    void administrative_data();
    void administrative();
    void bsDate_data();
    void bsDate();
    void todayFollowsLanguage();
    void frameTextsFollowLanguage();
    void todayTurnsAtMidnight();
    void userBlock_data();
    void userBlock();
    void profileInput();
    void navEntries();
    void navFollowsSelectionAndLanguage();
    void presets_data();
    void presets();
    void loadsStoredUserOnce();
    void unreadableStoredUser();
    void logoutRemovesSession();
    void keyringRemovalAnswers_data();
    void keyringRemovalAnswers();
    void logoutFailureKeepsFrame();
    void logoutEndsServerSession_data();
    void logoutEndsServerSession();
    void usersPage_data();
    void usersPage();
};

// Covers the twelve pages 0 to 11 and one index on either side of them. 12 and -1 name no page,
// and both must fall back to the plain system title instead of reading past a table.
void TestMainDashController::pageTitle_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("nepali");
    QTest::addColumn<QString>("english");
    const QList<std::tuple<int, QString, QString>> rows{
        {0, u"मुख्य कार्यस्थल (Dashboard)"_qs, u"Main Workspace (Dashboard)"_qs},
        {1, u"नयाँ दर्ता (Create Darta)"_qs, u"New Darta (Create Darta)"_qs},
        {2, u"दर्ता अभिलेख (Darta Records)"_qs, u"Darta Records"_qs},
        {3, u"दर्ता अद्यावधिक (Update Darta)"_qs, u"Update Darta Records"_qs},
        {4, u"नयाँ चलानी (Create Chalani)"_qs, u"New Chalani (Create Chalani)"_qs},
        {5, u"चलानी अभिलेख (Chalani Records)"_qs, u"Chalani Records"_qs},
        {6, u"चलानी अद्यावधिक (Update Chalani)"_qs, u"Update Chalani Records"_qs},
        {7, u"फाइल भण्डार (Uploaded Files)"_qs, u"Uploaded Files Storage"_qs},
        {8, u"एक्सेल निर्यात (Excel Export)"_qs, u"Excel Data Export"_qs},
        {9, u"DOCX मोडल (Word Model)"_qs, u"DOCX Word Model"_qs},
        {10, u"प्रयोगकर्ता विवरण (User Profile)"_qs, u"User Profile Details"_qs},
        {11, u"प्रशासकीय सेटिङ (Advance Settings)"_qs, u"Administrative Settings"_qs},
        {12, u"दर्ता चलानी प्रणाली"_qs, u"Darta Chalani System"_qs},
        {-1, u"दर्ता चलानी प्रणाली"_qs, u"Darta Chalani System"_qs},
    };
    // The row name is the index itself, so a failure is reported as pageTitle(11) or
    // pageTitle(-1).
    for (const auto &[i, ne, en] : rows)
        QTest::newRow(qPrintable(QString::number(i))) << i << ne << en;
}

// Checks the title twice: through the static function, which is told the language, and through a
// frame, which takes it from the LanguageController.
void TestMainDashController::pageTitle()
{
    QFETCH(int, index);
    QFETCH(QString, nepali);
    QFETCH(QString, english);
    QCOMPARE(MainDashController::getPageTitle(index, true), nepali);
    QCOMPARE(MainDashController::getPageTitle(index, false), english);

    // The frame's own title follows the selection and the language.
    MainDashController dash;
    // The selection is stored unchecked, so the rows 12 and -1 also reach the frame's own title
    // and test its fallback there.
    dash.onItemTapped(index);
    QCOMPARE(dash.pageTitle(), nepali);
    // Turns Nepali, set by init, into English. The same frame must then answer in English without
    // a new selection.
    LanguageController::instance()->toggleLanguage();
    QCOMPARE(dash.pageTitle(), english);
}

// These rows run with no user and no server known. That is why 11 shows home here; usersPage
// covers the case where page 11 may be shown. 25 and -3 lie outside the pages and show home as
// well.
void TestMainDashController::contentIndex_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("shown");
    QTest::newRow("home") << 0 << 0;
    QTest::newRow("profile") << 10 << 10;
    QTest::newRow("uploaded files") << 7 << 7;
    QTest::newRow("advance settings shows home") << 11 << 0;
    QTest::newRow("beyond") << 25 << 0;
    QTest::newRow("negative") << -3 << 0;
}

// Separates what is selected from what is shown: for selection 25 the frame keeps selectedIndex 25
// while contentIndex is 0.
void TestMainDashController::contentIndex()
{
    QFETCH(int, selected);
    QFETCH(int, shown);
    MainDashController dash;
    dash.onItemTapped(selected);
    QCOMPARE(dash.selectedIndex(), selected); // no bounds check on the selection itself
    QCOMPARE(dash.contentIndex(), shown);
}

// A user is administrative when isAdmin is the JSON value true or when the department is 4. The
// department comes from departmentId, and from department.id only if departmentId is missing or
// null.
void TestMainDashController::administrative_data()
{
    QTest::addColumn<std::optional<Record>>("record");
    QTest::addColumn<bool>("admin");
    QTest::newRow("no user") << user(nullptr) << false;
    QTest::newRow("departmentId 4 number") << user(R"({"departmentId":4})") << true;
    QTest::newRow("departmentId 4 text") << user(R"({"departmentId":"4"})") << true;
    QTest::newRow("departmentId 3") << user(R"({"departmentId":3})") << false;
    QTest::newRow("departmentId 40") << user(R"({"departmentId":"40"})") << false;
    QTest::newRow("department object") << user(R"({"department":{"id":4}})") << true;
    QTest::newRow("department object text id") << user(R"({"department":{"id":"4"}})") << true;
    // A department given as bare text has no id member to read, so even "4" does not count here,
    // while the text "4" under departmentId does.
    QTest::newRow("department as text") << user(R"({"department":"4"})") << false;
    QTest::newRow("null departmentId falls to department")
        << user(R"({"departmentId":null,"department":{"id":4}})") << true;
    // The first source that holds a value decides: departmentId 2 is final, and the 4 inside
    // department is not looked at.
    QTest::newRow("departmentId wins over department")
        << user(R"({"departmentId":2,"department":{"id":4}})") << false;
    // The text is compared as it stands, without trimming, so " 4" is no match; "40" above shows
    // that a mere prefix is none either.
    QTest::newRow("padded text") << user(R"({"departmentId":" 4"})") << false;
    // isAdmin is enough by itself: department 2 alone would be refused, as the next row shows. The
    // text "true" is not the boolean and does not count.
    QTest::newRow("isAdmin") << user(R"({"departmentId":2,"isAdmin":true})") << true;
    QTest::newRow("isAdmin false") << user(R"({"departmentId":2,"isAdmin":false})") << false;
    QTest::newRow("isAdmin as text") << user(R"({"departmentId":2,"isAdmin":"true"})") << false;
}

// Checks the static rule and its visible effect on the side bar, so that the two cannot drift
// apart.
void TestMainDashController::administrative()
{
    QFETCH(std::optional<Record>, record);
    QFETCH(bool, admin);
    QCOMPARE(MainDashController::isAdministrativeUser(record), admin);
    MainDashController dash;
    dash.setUser(record);
    // Only an administrative user gets the entry with index 11. The list then has 12 entries
    // ending in 11; without it there are 11 entries ending in 10.
    QCOMPARE(dash.navEntries().size(), admin ? 12 : 11);
    QCOMPARE(dash.navEntries().last().toMap().value(u"index"_qs).toInt(), admin ? 11 : 10);
}

// Fixes the layout "year month-name day, weekday". The day is padded to two digits, so day 5
// becomes "05" in English and "०५" in Nepali; the year and day change script with the language.
void TestMainDashController::bsDate_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("nepali");
    QTest::addColumn<QString>("english");
    // 2081-01-01 BS is Saturday 13 April 2024.
    QTest::newRow("new year 2081")
        << 2081 << 1 << 1 << u"२०८१ बैशाख ०१, शनिबार"_qs << u"2081 Baishakh 01, Saturday"_qs;
    // 2081-09-05 BS is Friday 20 December 2024.
    QTest::newRow("Poush") << 2081 << 9 << 5 << u"२०८१ पौष ०५, शुक्रबार"_qs
                           << u"2081 Poush 05, Friday"_qs;
}

void TestMainDashController::bsDate()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, nepali);
    QFETCH(QString, english);
    const bs::BsDate d{year, month, day};
    QCOMPARE(MainDashController::bsDateText(d, true), nepali);
    QCOMPARE(MainDashController::bsDateText(d, false), english);
    // Without a date there is nothing to show, so the text is empty and not a placeholder.
    QCOMPARE(MainDashController::bsDateText(std::nullopt, true), QString());
}

// A client left open past midnight (Nepal time) shows the new day.
void TestMainDashController::todayTurnsAtMidnight()
{
    // 18:15 UTC is midnight in Nepal; 20 December 2024 is 2081 Poush 05.
    QDateTime now(QDate(2024, 12, 20), QTime(18, 14, 59, 850), Qt::UTC);
    // No language is set here: init has chosen Nepali, which the expected texts below rely on.
    MainDashController dash;
    // The lambda holds a reference to now, so changing that variable later moves the frame's
    // clock. now is declared before dash and so outlives it.
    dash.setClock([&now] { return now; });
    QCOMPARE(dash.todayBsDate(), u"२०८१ पौष ०५, शुक्रबार"_qs);
    QSignalSpy changed(&dash, &MainDashController::todayBsDateChanged);
    // 18:14:59.850 plus 300 ms is 18:15:00.150 UTC, which is 00:00:00.150 of the next day in
    // Nepal.
    now = now.addMSecs(300);
    // Nothing tells the frame that its clock has moved; the wait gives it up to three seconds of
    // running event loop to turn to the next day by itself.
    QTRY_COMPARE_WITH_TIMEOUT(dash.todayBsDate(), u"२०८१ पौष ०६, शनिबार"_qs, 3000);
    // One midnight gives one change signal; a frame that announced the date again and again would
    // make its readers refresh for nothing.
    QCOMPARE(changed.count(), 1);
}

// Without setClock the frame follows the real date, so the expected text is built from the real
// today as well. The toggle must announce the new text once, although the day itself has not
// changed.
void TestMainDashController::todayFollowsLanguage()
{
    const auto today = bs::BsCalendar::today();
    QVERIFY(today.has_value());
    MainDashController dash;
    QCOMPARE(dash.todayBsDate(), MainDashController::bsDateText(today, true));
    QSignalSpy changed(&dash, &MainDashController::todayBsDateChanged);
    LanguageController::instance()->toggleLanguage();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(dash.todayBsDate(), MainDashController::bsDateText(today, false));
}

// The frame's fixed texts, as QML reads them (the property), in each language.
void TestMainDashController::frameTextsFollowLanguage()
{
    MainDashController dash;
    // Reads through the property name and a QVariant, so a missing property or an unregistered
    // FrameTexts gives empty texts here and fails the comparisons. A direct call to a getter would
    // not notice either.
    auto shown = [&dash] { return dash.property("texts").value<FrameTexts>(); };
    QCOMPARE(shown().logout, u"लगआउट"_qs);
    QCOMPARE(shown().zoomCurrent, u"वर्तमान स्केलिङ: "_qs);
    QSignalSpy changed(&dash, &MainDashController::userTextsChanged);
    LanguageController::instance()->toggleLanguage();
    // One language switch must give exactly one signal for the whole group of texts.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(shown().logout, u"Logout"_qs);
    QCOMPARE(shown().appTitle, u"Darta Chalani Management System"_qs);
    QCOMPARE(shown().zoomReset, u"Reset (70%)"_qs);
}

// The name falls back to a word that depends on the language, the phone to "Online" in both. A
// member that is null counts as missing, as the "null phone" row shows.
void TestMainDashController::userBlock_data()
{
    QTest::addColumn<std::optional<Record>>("record");
    QTest::addColumn<QString>("nameNe");
    QTest::addColumn<QString>("nameEn");
    QTest::addColumn<QString>("phone");
    QTest::newRow("no user") << user(nullptr) << u"प्रयोगकर्ता"_qs << u"User"_qs << u"Online"_qs;
    QTest::newRow("full") << user(R"({"name":"Sita","phoneNumber":"9800000002"})") << u"Sita"_qs
                          << u"Sita"_qs << u"9800000002"_qs;
    QTest::newRow("no name") << user(R"({"phoneNumber":"98"})") << u"प्रयोगकर्ता"_qs << u"User"_qs
                             << u"98"_qs;
    QTest::newRow("null phone") << user(R"({"name":"Hari","phoneNumber":null})") << u"Hari"_qs
                                << u"Hari"_qs << u"Online"_qs;
    // 9800000003 does not fit in 32 bits, so this row fails if the number is cut to an int or
    // printed in exponent form on its way to text.
    QTest::newRow("numeric phone") << user(R"({"name":"Gita","phoneNumber":9800000003})")
                                   << u"Gita"_qs << u"Gita"_qs << u"9800000003"_qs;
}

// nameNe and nameEn differ only in the rows without a name: a name found in the record is shown as
// it is in both languages.
void TestMainDashController::userBlock()
{
    QFETCH(std::optional<Record>, record);
    QFETCH(QString, nameNe);
    QFETCH(QString, nameEn);
    QFETCH(QString, phone);
    QCOMPARE(MainDashController::userNameFor(record, true), nameNe);
    QCOMPARE(MainDashController::userNameFor(record, false), nameEn);
    QCOMPARE(MainDashController::userPhoneFor(record), phone);
}

// The map handed to the profile page holds either "error" or "user", so the page can tell the two
// cases apart by the key alone.
void TestMainDashController::profileInput()
{
    const QVariantMap none = MainDashController::profileInputFor(std::nullopt);
    // The extra parentheses keep the commas inside the braces from being read by the preprocessor
    // as further macro arguments.
    QCOMPARE(none, (QVariantMap{{u"error"_qs, u"User data not found"_qs}}));
    const QVariantMap some = MainDashController::profileInputFor(user(R"({"id":7,"name":"Ram"})"));
    // Comparing the whole key list also proves that no "error" key is left beside a user.
    QCOMPARE(some.keys(), QStringList{u"user"_qs});
    const QVariantMap u = some.value(u"user"_qs).toMap();
    QCOMPARE(u.value(u"name"_qs).toString(), u"Ram"_qs);
    QCOMPARE(u.value(u"id"_qs).toInt(), 7);
}

// Checks the static table, which holds every entry, against the list a frame without a user shows,
// which leaves out entry 11.
void TestMainDashController::navEntries()
{
    const auto &table = MainDashController::navTable();
    QCOMPARE(table.size(), 12);
    // An entry's position must equal its page index. Code that picks an entry by position, as
    // at(7) does in these tests, relies on it when an entry is added or moved.
    for (int i = 0; i < table.size(); ++i)
        QCOMPARE(int(table.at(i).index), i);
    // The page enumeration's kCount and the table have to grow together; a page added to one of
    // them alone fails here.
    QCOMPARE(table.size(), int(DashPage::kCount));
    // Entry 0 keeps the zero-width joiner after the virama of "ष".
    const QString home = table.at(0).nepali;
    // Written with escapes because the joiner U+200D cannot be seen in an editor; a retyped label
    // without it would look nearly the same.
    QVERIFY(home.contains(QString::fromUtf16(u"\u0937\u094D\u200D\u0920")));
    // Darta entries blue, Chalani entries green: their register's light
    // colour; the others name a colour of the theme.
    MainDashController dash;
    const QVariantList shown = dash.navEntries();
    const auto accentOf = [&](int i) {
        return shown.at(i).toMap().value(u"accent"_qs).value<QColor>();
    };
    // A null tone in the table means that the entry carries a colour of its own, which the map
    // then hands over as "accent".
    for (int i : {1, 2, 3}) {
        QCOMPARE(table.at(i).tone, nullptr);
        QCOMPARE(accentOf(i), QColor(u"#3B82F6"_qs));
    }
    for (int i : {4, 5, 6}) {
        QCOMPARE(table.at(i).tone, nullptr);
        QCOMPARE(accentOf(i), QColor(u"#10B981"_qs));
    }
    for (int i : {0, 7, 8, 9, 10}) {
        // Checked before the comparison because fromLatin1(nullptr) is an empty string: without
        // this line, a tone missing on both sides would pass as equal.
        QVERIFY(table.at(i).tone);
        QCOMPARE(shown.at(i).toMap().value(u"tone"_qs).toString(),
                 QString::fromLatin1(table.at(i).tone));
    }
    // Read from the table and not from shown, since this frame has no user and its list ends at
    // index 10.
    QCOMPARE(table.at(11).english, u"Advance Settings"_qs);
}

// Shows which events rebuild the side bar: a language switch does, a selection does not, because
// the entries do not depend on the selected page.
void TestMainDashController::navFollowsSelectionAndLanguage()
{
    MainDashController dash;
    dash.setInitialIndex(2);
    // Created after setInitialIndex, so the signals counted below come from the tap and the
    // language switch alone.
    QSignalSpy changed(&dash, &MainDashController::navEntriesChanged);
    QCOMPARE(dash.selectedIndex(), 2);
    dash.onItemTapped(7); // the search button's target
    QCOMPARE(dash.selectedIndex(), 7);
    QCOMPARE(changed.count(), 0); // a selection does not rebuild the list
    QCOMPARE(dash.navEntries().at(7).toMap().value(u"label"_qs).toString(), u"फाइल भण्डार"_qs);
    LanguageController::instance()->toggleLanguage();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(dash.navEntries().at(7).toMap().value(u"label"_qs).toString(), u"Uploaded Files"_qs);
    QCOMPARE(dash.navEntries().at(0).toMap().value(u"label"_qs).toString(), u"Dashboard"_qs);
    QVERIFY(dash.languageChipText().endsWith(u"English"_qs));
}

void TestMainDashController::presets_data()
{
    QTest::addColumn<double>("preset");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("label");
    QTest::newRow("70 at 0.7") << 0.7 << 0.7 << true << u"70%"_qs;
    QTest::newRow("70 at 0.71") << 0.7 << 0.71 << true << u"70%"_qs;
    QTest::newRow("70 at 0.72") << 0.7 << 0.72 << false << u"70%"_qs;
    QTest::newRow("80 at 0.75") << 0.8 << 0.75 << false << u"80%"_qs;
    QTest::newRow("20 at 0.2") << 0.2 << 0.2 << true << u"20%"_qs;
    QTest::newRow("100 at 0.99") << 1.0 << 0.99 << true << u"100%"_qs;
    QTest::newRow("150 at 1.5") << 1.5 << 1.5 << true << u"150%"_qs;
    QTest::newRow("125 at 1.2") << 1.25 << 1.2 << false << u"125%"_qs;
}

// The label depends on the preset alone: at zoom 0.72 the 0.7 preset is no longer selected but
// still reads "70%".
void TestMainDashController::presets()
{
    QFETCH(double, preset);
    QFETCH(double, zoom);
    QFETCH(bool, selected);
    QFETCH(QString, label);
    QCOMPARE(MainDashController::presetSelected(preset, zoom), selected);
    QCOMPARE(MainDashController::percentText(preset), label);
}

void TestMainDashController::loadsStoredUserOnce()
{
    AppServices services;
    // The user must come from the store and not from this address, for which no test server is
    // started.
    services.setServer(ServerAddress::parse(u"http://127.0.0.1:9"_qs));
    auto store = std::make_shared<MemorySecureStore>();
    services.setSecureStore(store);
    {
        // The memory store finishes its write at once, so the returned task is ready without an
        // event loop, and the entry is there before the frame asks for it.
        auto w = store->write(u"user_data"_qs, uR"({"id":3,"name":"Admin","departmentId":"4"})"_qs);
        QVERIFY(w.isReady());
    }
    MainDashController dash;
    QSignalSpy userChanged(&dash, &MainDashController::userChanged);
    // Before setServices the frame has no store to read, so it reports no user, and the profile
    // page gets the error map.
    QVERIFY(!dash.userLoaded());
    QCOMPARE(dash.profileInput().value(u"error"_qs).toString(), u"User data not found"_qs);
    // Handing over the services starts the read by itself; the test makes no call to loadUser
    // until the user is there.
    dash.setServices(&services);
    QTRY_VERIFY(dash.userLoaded());
    QCOMPARE(dash.userName(), u"Admin"_qs);
    QVERIFY(dash.isAdministrative());
    QCOMPARE(dash.navEntries().size(), 12);
    dash.loadUser(); // runs once per frame
    // A second load would finish later and raise userChanged again. The wait gives it time to do
    // so before the count is checked.
    QTest::qWait(50);
    QCOMPARE(userChanged.count(), 1);
}

// "[1,2]" is valid JSON but not an object, so it cannot be a user. The frame must treat it like a
// missing entry and keep its fallback name.
void TestMainDashController::unreadableStoredUser()
{
    AppServices services;
    auto store = std::make_shared<MemorySecureStore>();
    services.setSecureStore(store);
    auto w = store->write(u"user_data"_qs, u"[1,2]"_qs);
    QVERIFY(w.isReady());
    MainDashController dash;
    dash.setServices(&services);
    // There is no signal for "nothing was loaded", so a fixed wait is the only way to give a wrong
    // load the time to show.
    QTest::qWait(50);
    QVERIFY(!dash.userLoaded());
    QCOMPARE(dash.userName(), u"प्रयोगकर्ता"_qs);
}

// No server address is set here, so this is the purely local path: both the token and the user
// record must go.
void TestMainDashController::logoutRemovesSession()
{
    AppServices services;
    auto store = std::make_shared<MemorySecureStore>();
    services.setSecureStore(store);
    {
        auto a = store->write(u"auth_token"_qs, u"t"_qs);
        auto b = store->write(u"user_data"_qs, uR"({"id":1})"_qs);
        QVERIFY(a.isReady() && b.isReady());
    }
    MainDashController dash;
    dash.setServices(&services);
    QSignalSpy out(&dash, &MainDashController::loggedOut);
    dash.logout();
    QTRY_COMPARE(out.count(), 1);
    // Checked right after the signal: once loggedOut is seen, the store has to be empty already,
    // so the next screen cannot pick up the old session.
    QVERIFY(store->entries().isEmpty());
}

// Only "removed" and "there was nothing" leave no session in the keyring.
void TestMainDashController::keyringRemovalAnswers_data()
{
    // The error codes pass through the table as int, the type removalDone is called with, so
    // QKeychain's enumeration needs no registration as a test column.
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("done");
    QTest::newRow("removed") << int(QKeychain::NoError) << true;
    QTest::newRow("absent") << int(QKeychain::EntryNotFound) << true;
    QTest::newRow("access denied") << int(QKeychain::AccessDenied) << false;
    QTest::newRow("unlock cancelled") << int(QKeychain::AccessDeniedByUser) << false;
    QTest::newRow("other error") << int(QKeychain::OtherError) << false;
    QTest::newRow("no backend") << int(QKeychain::NoBackendAvailable) << false;
    QTest::newRow("not implemented") << int(QKeychain::NotImplemented) << false;
    QTest::newRow("could not delete") << int(QKeychain::CouldNotDeleteEntry) << false;
}

// Tests the decision as a static function, so no row needs a real keyring on the machine that runs
// the test.
void TestMainDashController::keyringRemovalAnswers()
{
    QFETCH(int, error);
    QFETCH(bool, done);
    QCOMPARE(KeychainSecureStore::removalDone(error), done);
}

namespace {
// A keyring that keeps its entries and refuses to remove them.
class RefusingStore : public MemorySecureStore
{
public:
    // Overrides removal alone; writing and reading stay those of the memory store, so the test can
    // see that the entries are still there.
    QCoro::Task<void> remove(QString) override
    {
        // The co_return below makes this function a coroutine, although it is never reached. The
        // error is therefore kept in the task and thrown where the caller awaits it; in a plain
        // function it would be thrown by the call itself.
        throw ServiceError(ServiceError::Kind::Store, QStringLiteral("The keyring refused access"));
        co_return;
    }
};
} // namespace

// If the stored session cannot be removed, the user would be signed in again at the next start, so
// the frame must stay, say so and allow another try.
void TestMainDashController::logoutFailureKeepsFrame()
{
    AppServices services;
    auto store = std::make_shared<RefusingStore>();
    store->set(u"auth_token"_qs, u"t"_qs);
    services.setSecureStore(store);
    MainDashController dash;
    dash.setServices(&services);
    QSignalSpy out(&dash, &MainDashController::loggedOut);
    QSignalSpy notice(&dash, &MainDashController::notice);
    // Has to be announced before logout() runs. It also makes the warning compulsory: QTest fails
    // the test if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("logout: the stored session"));
    dash.logout();
    QTRY_COMPARE(notice.count(), 1);
    // The second argument of notice tells success from failure; false marks this one as an error.
    QCOMPARE(notice[0][1].toBool(), false);
    QVERIFY(notice[0][0].toString().contains(u"could not be removed"_qs));
    // Gives a loggedOut that follows the notice the time to arrive before the test claims that
    // there was none.
    QTest::qWait(20);
    QCOMPARE(out.count(), 0);
    QCOMPARE(store->value(u"auth_token"_qs), std::optional<QString>(u"t"_qs));
    // A second try is possible once the first has failed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("logout: the stored session"));
    dash.logout();
    // A second notice proves that the failed logout released its busy state; otherwise this call
    // would be swallowed.
    QTRY_COMPARE(notice.count(), 2);
}

// Logout tells a server that offers sessions first, waits at most five
// seconds for it, and signs out here whatever it answers.
void TestMainDashController::logoutEndsServerSession_data()
{
    // told says whether the server must see the POST, waitsLimit whether logout should last until
    // its own limit. status and mode script the answer to that POST.
    QTest::addColumn<QByteArray>("offers");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("told");
    QTest::addColumn<bool>("waitsLimit");
    const int normal = int(ScriptedServer::Mode::Normal);
    QTest::newRow("204") << QByteArray(R"({"sessions":{}})") << 204 << normal << true << false;
    QTest::newRow("500") << QByteArray(R"({"sessions":{}})") << 500 << normal << true << false;
    // Elsewhere a 401 may mean that the session has ended; while logging out it must not raise
    // sessionEnded, which the test counts.
    QTest::newRow("401 is no notice")
        << QByteArray(R"({"sessions":{}})") << 401 << normal << true << false;
    QTest::newRow("no answer") << QByteArray(R"({"sessions":{}})") << 204
                               << int(ScriptedServer::Mode::CloseNoAnswer) << true << false;
    QTest::newRow("stalls: five seconds")
        << QByteArray(R"({"sessions":{}})") << 204 << int(ScriptedServer::Mode::StallHeaders)
        << true << true;
    // An empty capabilities object offers no sessions, so no POST may be sent and logout stays
    // local.
    QTest::newRow("not offered") << QByteArray("{}") << 204 << normal << false << false;
}

// Runs the whole logout against a scripted server and checks the parts that must hold for every
// row: one loggedOut, an empty store and no sessionEnded.
void TestMainDashController::logoutEndsServerSession()
{
    QFETCH(QByteArray, offers);
    QFETCH(int, status);
    QFETCH(int, mode);
    QFETCH(bool, told);
    QFETCH(bool, waitsLimit);
    ScriptedServer server;
    server.on("GET", "/capabilities", {.body = offers});
    server.on("POST", "/auth/logout", {.status = status, .mode = ScriptedServer::Mode(mode)});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    services.setInactivityTimeoutMs(60000); // only the logout limit can end a stall
    auto store = std::make_shared<MemorySecureStore>();
    store->set(u"auth_token"_qs, u"tok"_qs);
    store->set(u"user_data"_qs, uR"({"id":1})"_qs);
    services.setSecureStore(store);
    MainDashController dash;
    // Connected before setServices, so an answer that arrives right after it is not missed.
    QSignalSpy caps(services.capabilities(), &ServerCapabilities::changed);
    dash.setServices(&services);
    // With sessions offered the capabilities change and say so. The "{}" row changes nothing, so
    // there the test can only wait until the request has been made.
    if (told)
        QTRY_COMPARE(caps.count(), 1);
    else
        QTRY_VERIFY(server.requestCount() >= 1);
    QSignalSpy out(&dash, &MainDashController::loggedOut);
    QSignalSpy ended(services.session(), &SessionGuard::sessionEnded);
    QElapsedTimer clock;
    clock.start();
    dash.logout();
    // The limit is far above five seconds, so a slow machine does not fail the stalling row here;
    // the time itself is judged further down.
    QTRY_COMPARE_WITH_TIMEOUT(out.count(), 1, 30000);
    const qint64 took = clock.elapsed();
    QVERIFY(store->entries().isEmpty());
    QCOMPARE(ended.count(), 0);
    int posts = 0;
    for (const auto &r : server.received()) {
        // The server also records the GET for /capabilities, which is not part of the logout.
        if (r.path != "/auth/logout") continue;
        ++posts;
        QCOMPARE(r.method, QByteArray("POST"));
        // The POST needs the token, so the frame has to read it, or send the request, before the
        // store is emptied. With the order reversed, this header would be missing.
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
    }
    // Compares only whether the server was told, not how many requests it took.
    QCOMPARE(posts > 0, told);
    // About the 5 s limit: Qt's coarse timers may fire up to 5% early.
    if (waitsLimit) QVERIFY2(took >= 4700 && took < 25000, qPrintable(QString::number(took)));
    server.closeAll();
}

// Page 11 needs two things at once: an administrative user and a server that offers "users". The
// last two rows each lack one of them and show home.
void TestMainDashController::usersPage_data()
{
    QTest::addColumn<QByteArray>("offers");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("shown"); // the content page for selection 11
    QTest::newRow("admin, users offered")
        << QByteArray(R"({"users":{}})") << QByteArray(R"({"isAdmin":true})") << 11;
    QTest::newRow("department 4, users offered")
        << QByteArray(R"({"users":{}})") << QByteArray(R"({"departmentId":4})") << 11;
    QTest::newRow("admin, nothing offered")
        << QByteArray("{}") << QByteArray(R"({"isAdmin":true})") << 0;
    QTest::newRow("no admin, users offered")
        << QByteArray(R"({"users":{}})") << QByteArray(R"({"departmentId":2})") << 0;
}

// The user and the capabilities arrive separately and in no fixed order, so the shown page must
// follow whichever comes last.
void TestMainDashController::usersPage()
{
    QFETCH(QByteArray, offers);
    QFETCH(QByteArray, record);
    QFETCH(int, shown);
    ScriptedServer server;
    server.on("GET", "/capabilities", {.body = offers});
    AppServices services;
    services.setServer(ServerAddress::parse(server.baseUrl()));
    auto store = std::make_shared<MemorySecureStore>();
    store->set(u"user_data"_qs, QString::fromUtf8(record));
    services.setSecureStore(store);
    MainDashController dash;
    // Selected before anything is known. The frame must later move from home to page 11 by itself,
    // without a second tap.
    dash.onItemTapped(11);
    QCOMPARE(dash.contentIndex(), 0); // nothing known yet
    dash.setServices(&services);
    QTRY_VERIFY(dash.userLoaded());
    QTRY_VERIFY(server.requestCount() >= 1);
    QTRY_COMPARE(dash.contentIndex(), shown); // once the answer is in
    QTest::qWait(50);                         // and stays
    QCOMPARE(dash.contentIndex(), shown);
    QCOMPARE(dash.pageTitle(), u"प्रशासकीय सेटिङ (Advance Settings)"_qs);
    // Even with the users page allowed, 12 lies past the last page and shows home.
    QCOMPARE(MainDashController::contentIndexFor(12, true), 0);
}

// Supplies main() with an application object, whose event loop the QTRY macros and the clock test
// depend on. The .moc file is included below because the class with Q_OBJECT is defined in this
// .cpp.
QTEST_MAIN(TestMainDashController)
#include "tst_maindashcontroller.moc"
