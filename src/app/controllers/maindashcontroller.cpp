/*
 * Backs the dashboard frame's properties with static rules that take the user record, language or
 * index as arguments, while the instance methods feed them the current state. Setting the services
 * starts a capability refresh and the single read of the stored user, so the getters have to give
 * usable values while there is no user yet. A language switch and a minute timer bring the texts
 * up to date through the change signals. Reading the user and logging out are coroutines that may
 * outlast the controller, so both hold a guarded pointer and test it before touching members after
 * an await.
 */
#include "maindashcontroller.h"

#include "appservices.h"
#include "languagecontroller.h"
#include "registertable.h"

#include "calendar/bscalendar.h"

#include <QColor>
#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

// Asked at each call rather than stored, so a text built after a language switch is already in the
// new language.
bool nepaliActive()
{
    return LanguageController::instance()->isNepali();
}

} // namespace

// Built once, at the first call. Each row holds both languages, so a switch needs no rebuild:
// navEntries() picks the label when it is read.
const QList<MainDashController::NavEntry> &MainDashController::navTable()
{
    // The registers' pages in their register's light colour. Entry 0's
    // label keeps its zero-width joiner after the virama.
    static const QList<NavEntry> table{
        {DashPage::Home, "secondary", "dashboard", QString::fromUtf16(u"मुख्य पृष्\u200Dठ"),
         QStringLiteral("Dashboard")},
        {DashPage::CreateDarta, nullptr, "add_circle_outline", QStringLiteral("नयाँ दर्ता"),
         QStringLiteral("Create Darta")},
        {DashPage::DartaRecords, nullptr, "folder_open", QStringLiteral("दर्ता अभिलेख"),
         QStringLiteral("Darta Records")},
        {DashPage::UpdateDarta, nullptr, "drive_file_rename_outline",
         QStringLiteral("दर्ता अद्यावधिक"), QStringLiteral("Update Darta")},
        {DashPage::CreateChalani, nullptr, "send", QStringLiteral("नयाँ चलानी"),
         QStringLiteral("Create Chalani")},
        {DashPage::ChalaniRecords, nullptr, "assignment", QStringLiteral("चलानी अभिलेख"),
         QStringLiteral("Chalani Records")},
        {DashPage::UpdateChalani, nullptr, "edit_note", QStringLiteral("चलानी अद्यावधिक"),
         QStringLiteral("Update Chalani")},
        {DashPage::UploadedFiles, "cyan", "cloud_done", QStringLiteral("फाइल भण्डार"),
         QStringLiteral("Uploaded Files")},
        {DashPage::ExcelExport, "blue700", "table_chart", QStringLiteral("एक्सेल निर्यात"),
         QStringLiteral("Excel Export")},
        {DashPage::WordModel, "sky700", "description", QStringLiteral("वर्ड मोडल"),
         QStringLiteral("Word Model")},
        {DashPage::Profile, "gray400", "person_outline", QStringLiteral("प्रयोगकर्ता विवरण"),
         QStringLiteral("User Profile")},
        {DashPage::Users, "red500", "admin_panel_settings", QStringLiteral("प्रशासकीय सेटिङ"),
         QStringLiteral("Advance Settings")},
    };
    return table;
}

MainDashController::MainDashController(QObject *parent) : QObject(parent)
{
    // The first image a page shows would load every image format plugin on
    // the UI thread (several milliseconds, while the pages are being made);
    // a worker loads them now.
    static const bool imageFormatsLoading = [] {
        (void)QtConcurrent::run([] { (void)QImageReader::supportedImageFormats(); });
        // The value only serves to initialise the static, whose initialiser runs once per process;
        // a second controller starts no second load.
        return true;
    }();
    (void)imageFormatsLoading;
    connect(LanguageController::instance(), &LanguageController::languageChanged, this,
            &MainDashController::onLanguageChanged);
    // Single shot, because each wait has its own length: armDayTimer() measures it anew from the
    // clock, so delays do not add up.
    m_dayTimer.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5%, which for a minute is up to 3 seconds,
    // enough to fire before the minute has turned.
    m_dayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dayTimer, &QTimer::timeout, this, [this] {
        updateToday();
        armDayTimer();
    });
    updateToday();
    armDayTimer();
}

// The wait under way was measured on the old clock, so the date is read again and the timer
// restarted at once. The function must not be empty, since it is called right here.
void MainDashController::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    updateToday();
    armDayTimer();
}

void MainDashController::armDayTimer()
{
    // Nepal's offset is whole minutes, so its days turn with a UTC minute.
    const qint64 intoMinute = m_clock().toMSecsSinceEpoch() % 60000;
    // For example, 45500 ms into the minute leaves 14500, and the timer runs for 14520 ms. The
    // extra 20 ms puts the wake-up just past the turn. Starting a timer that is already running
    // restarts it.
    m_dayTimer.start(int(60000 - intoMinute) + 20);
}

void MainDashController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
    // Null services are announced like any others, but there is nothing to ask or read.
    if (!m_services) return;
    // contentIndex and usersPageShown depend on a capability and notify through
    // selectedIndexChanged, so a changed answer has to raise it although the selection stays.
    // Connected before refresh(), so a change reported during that call is not missed.
    connect(m_services->capabilities(), &ServerCapabilities::changed, this,
            &MainDashController::selectedIndexChanged);
    m_services->capabilities()->refresh();
    // loadUser() keeps its own flag, so replacing the services later does not read the user again.
    loadUser();
}

void MainDashController::markPagesMade()
{
    if (m_pagesMade) return;
    m_pagesMade = true;
    emit pagesMadeChanged();
}

// Also the setter behind initialIndex. The side-bar entries need no signal here, because they
// carry only their index and not whether they are selected.
void MainDashController::onItemTapped(int index)
{
    if (_selectedIndex == index) return;
    _selectedIndex = index;
    emit selectedIndexChanged();
    emit pageTitleChanged();
}

// The users page is tested first, as its index counts only when usersPage is set. Otherwise just
// the common pages pass: -1, or an index of kCommonCount and above, gives Home.
int MainDashController::contentIndexFor(int selectedIndex, bool usersPage)
{
    if (usersPage && selectedIndex == DashPage::Users) return DashPage::Users;
    return selectedIndex >= 0 && selectedIndex < DashPage::kCommonCount ? selectedIndex
                                                                        : DashPage::Home;
}

// False until a user has been read, so the page can appear some time after the frame does.
// setUser() and the capability signal both announce the change.
bool MainDashController::usersPageShown() const
{
    return isAdministrative() && m_services &&
           m_services->capabilities()->has(QStringLiteral("users"));
}

QString MainDashController::getPageTitle(int index, bool nepali)
{
    struct Title
    {
        const char16_t *nepali;
        const char16_t *english;
    };
    // By DashPage.
    static const Title titles[] = {
        {u"मुख्य कार्यस्थल (Dashboard)", u"Main Workspace (Dashboard)"},
        {u"नयाँ दर्ता (Create Darta)", u"New Darta (Create Darta)"},
        {u"दर्ता अभिलेख (Darta Records)", u"Darta Records"},
        {u"दर्ता अद्यावधिक (Update Darta)", u"Update Darta Records"},
        {u"नयाँ चलानी (Create Chalani)", u"New Chalani (Create Chalani)"},
        {u"चलानी अभिलेख (Chalani Records)", u"Chalani Records"},
        {u"चलानी अद्यावधिक (Update Chalani)", u"Update Chalani Records"},
        {u"फाइल भण्डार (Uploaded Files)", u"Uploaded Files Storage"},
        {u"एक्सेल निर्यात (Excel Export)", u"Excel Data Export"},
        {u"DOCX मोडल (Word Model)", u"DOCX Word Model"},
        {u"प्रयोगकर्ता विवरण (User Profile)", u"User Profile Details"},
        {u"प्रशासकीय सेटिङ (Advance Settings)", u"Administrative Settings"},
    };
    // Titles are found by position, so a page added to DashPage without a title stops the build
    // instead of showing the fallback. Only the count is checked: the rows must still be kept in
    // DashPage's order.
    static_assert(std::size(titles) == DashPage::kCount);
    if (index >= 0 && index < int(std::size(titles))) {
        const Title &t = titles[index];
        return QString::fromUtf16(nepali ? t.nepali : t.english);
    }
    // onItemTapped() stores an index unchecked, so one outside the table can arrive here; it gets
    // the program's name.
    return nepali ? QStringLiteral("दर्ता चलानी प्रणाली") : QStringLiteral("Darta Chalani System");
}

QString MainDashController::pageTitle() const
{
    return getPageTitle(_selectedIndex, nepaliActive());
}

QString MainDashController::bsDateText(const std::optional<bs::BsDate> &date, bool nepali)
{
    if (!date) return {};
    return bs::BsCalendar::format(*date, u"yyyy MMMM dd, EEEE",
                                  nepali ? bs::Language::Nepali : bs::Language::English);
}

// Asks the calendar for today directly, so a clock given to setClock() has no effect on this text.
QString MainDashController::getTodayBsDate(bool nepali)
{
    return bsDateText(bs::BsCalendar::today(), nepali);
}

void MainDashController::updateToday()
{
    // The shift comes before the cut to a date. Nepal is 5 h 45 min ahead of UTC, so from 18:15
    // UTC its next day has begun, while the UTC date is still the old one.
    const QDate day = m_clock().addSecs(bs::kNepalUtcOffsetSecs).date();
    const QString text = bsDateText(bs::BsCalendar::fromGregorian(day), nepaliActive());
    // The timer comes here every minute; comparing the finished text keeps the signal for a new
    // day or a new language.
    if (text == m_today) return;
    m_today = text;
    emit todayBsDateChanged();
}

void MainDashController::refresh()
{
    updateToday();
}

// The title, entries and user texts are computed when read, so a signal is enough for them. The
// date is a stored text and has to be rebuilt; updateToday() signals it itself.
void MainDashController::onLanguageChanged()
{
    updateToday();
    emit pageTitleChanged();
    emit navEntriesChanged();
    emit userTextsChanged();
}

// Either of two marks is enough: isAdmin as a JSON true, or a department id that reads as "4". An
// isAdmin of false does not rule the user out, since the department is still looked at.
bool MainDashController::isAdministrativeUser(const std::optional<Record> &user)
{
    if (!user || !user->is_object()) return false;
    const auto admin = user->find("isAdmin");
    // The type is tested first because get<bool>() throws on any other type. A string "true"
    // therefore does not count.
    if (admin != user->end() && admin->is_boolean() && admin->get<bool>()) return true;
    std::optional<QString> department = records::textValue(*user, "departmentId");
    // The nested department is consulted only when departmentId gives no text. With departmentId
    // "2" and department.id "4" the user is not administrative.
    if (!department) {
        const auto it = user->find("department");
        if (it != user->end() && it->is_object()) department = records::textValue(*it, "id");
    }
    return department && *department == u"4";
}

// The placeholder stands both for no user and for a record without a name.
QString MainDashController::userNameFor(const std::optional<Record> &user, bool nepali)
{
    if (user) {
        if (const auto name = records::textValue(*user, "name")) return *name;
    }
    return nepali ? QStringLiteral("प्रयोगकर्ता") : QStringLiteral("User");
}

QString MainDashController::userPhoneFor(const std::optional<Record> &user)
{
    if (user) {
        if (const auto phone = records::textValue(*user, "phoneNumber")) return *phone;
    }
    return QStringLiteral("Online");
}

QString MainDashController::userName() const
{
    return userNameFor(m_user, nepaliActive());
}

QString MainDashController::userPhone() const
{
    return userPhoneFor(m_user);
}

QVariantMap MainDashController::profileInputFor(const std::optional<Record> &user)
{
    if (!user) return {{QStringLiteral("error"), QStringLiteral("User data not found")}};
    // The detour through JSON text turns the Record into the variant maps and lists that QML can
    // read.
    const QVariant value = QJsonDocument::fromJson(records::toJsonBytes(*user)).toVariant();
    return {{QStringLiteral("user"), value}};
}

QVariantMap MainDashController::profileInput() const
{
    return profileInputFor(m_user);
}

QVariantList MainDashController::navEntries() const
{
    const bool nepali = nepaliActive();
    const bool admin = isAdministrative();
    QVariantList out;
    for (const NavEntry &e : navTable()) {
        // This looks at the user alone. On a server without the "users" capability an
        // administrator still sees the entry, and it opens Home.
        if (e.index == DashPage::Users && !admin) continue;
        const RegisterTable *owner = RegisterTable::ofPage(e.index);
        // A null tone becomes an empty string. The accent is an invalid colour when the row has
        // its own tone or no register owns the page.
        out.append(QVariantMap{
            {QStringLiteral("index"), int(e.index)},
            {QStringLiteral("tone"), QString::fromLatin1(e.tone)},
            {QStringLiteral("accent"), e.tone || !owner ? QColor() : owner->accentLight},
            {QStringLiteral("icon"), QString::fromLatin1(e.icon)},
            {QStringLiteral("label"), nepali ? e.nepali : e.english},
        });
    }
    return out;
}

bool MainDashController::hasFlagFont()
{
    return !flagFontFamily().isEmpty();
}

QString MainDashController::flagFontFamily()
{
    // The font database needs a GUI application. Testing this ahead of the static leaves nothing
    // remembered, so a later call with a GUI application still searches.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return {};
    // Flags are regional-indicator pairs; only a colour emoji font draws them
    // as flags (Windows' own emoji font shows two letters instead).
    static const QString found = [] {
        // The first matching family wins. The result is kept for the whole process, even when
        // empty, so a font installed meanwhile is not noticed.
        const QStringList families = QFontDatabase::families();
        for (const QString &f : families) {
            if (f.contains(u"Color Emoji", Qt::CaseInsensitive) || f.contains(u"Twemoji")) return f;
        }
        return QString();
    }();
    return found;
}

QString MainDashController::languageChipFor(bool nepali, bool flags)
{
    if (nepali) return flags ? QStringLiteral("🇳🇵 नेपाली") : QStringLiteral("नेपाली");
    return flags ? QStringLiteral("🇬🇧 English") : QStringLiteral("English");
}

QString MainDashController::languageChipText() const
{
    return languageChipFor(nepaliActive(), hasFlagFont());
}

// Keep the flags in step with languageChipFor(), which builds the same ones into the one-piece
// text.
QString MainDashController::languageChipFlag() const
{
    if (!hasFlagFont()) return {};
    return nepaliActive() ? QStringLiteral("🇳🇵") : QStringLiteral("🇬🇧");
}

QString MainDashController::languageChipName() const
{
    return languageChipFor(nepaliActive(), false);
}

FrameTexts MainDashController::texts() const
{
    return FrameTexts::of(nepaliActive());
}

QVariantList MainDashController::zoomPresets() const
{
    return {0.2, 0.4, 0.6, 0.7, 0.8, 1.0, 1.25, 1.5};
}

// The presets stand at least 0.1 apart, so no zoom can match two of them: 0.69 selects 0.7, and
// 0.65 selects none.
bool MainDashController::presetSelected(double preset, double zoom)
{
    return std::abs(zoom - preset) < 0.02;
}

QString MainDashController::percentText(double value)
{
    // Rounded rather than cut: 0.29 * 100 falls just below 29 in binary floating point, and
    // cutting it would show 28%.
    return QString::number(std::lround(value * 100.0)) + u'%';
}

void MainDashController::setUser(const std::optional<Record> &user)
{
    // Taken before the record is replaced, so that the side bar and the page are signalled only
    // when the role differs.
    const bool wasAdmin = isAdministrative();
    m_user = user;
    emit userChanged();
    emit userTextsChanged();
    if (wasAdmin != isAdministrative()) {
        emit navEntriesChanged();
        emit selectedIndexChanged(); // the users page comes or goes with it
    }
}

void MainDashController::loadUser()
{
    if (m_userRequested || !m_services) return;
    // Set on the request, not on success: a second call during the read starts nothing, and a
    // failed read is not repeated. Without services the flag stays clear, so the call can be made
    // again.
    m_userRequested = true;
    readUser();
}

QCoro::Task<> MainDashController::readUser()
{
    QPointer<MainDashController> self(this);
    // Kept as a local of the coroutine, so that nothing is fetched through the controller after
    // the await.
    const AuthService auth = m_services->authService();
    std::optional<Record> user;
    try {
        auto reading = auth.getUser();
        user = co_await reading;
    } catch (const std::exception &e) {
        // A stored record that is not an object leaves the frame without a user.
        qWarning().noquote() << "stored user record unreadable:" << e.what();
        co_return;
    }
    if (!self) co_return;
    setUser(user);
}

void MainDashController::logout()
{
    // m_loggingOut turns away a second tap while a logout runs. runLogout() clears it on success
    // and failure alike, so a failed logout can be tried again.
    if (m_loggingOut || !m_services) return;
    m_loggingOut = true;
    runLogout();
}

QCoro::Task<> MainDashController::runLogout()
{
    QPointer<MainDashController> self(this);
    const AuthService auth = m_services->authService();
    const AccountService account = m_services->accountService();
    const bool endsOnServer = m_services->capabilities()->has(QStringLiteral("sessions"));
    bool ok = true;
    if (endsOnServer) {
        // The server ends the token first, so a copy of it left anywhere is
        // worthless; but the local sign-out never waits on the server.
        try {
            auto ending = account.endSession(kLogoutLimitMs);
            const ServerAnswer answer = co_await ending;
            // A 401 says the server no longer accepts the token, which is the state wanted here,
            // so it is not logged.
            if (!answer.ok() && answer.status != 401)
                qWarning("logout: the server answered %d; signing out here anyway", answer.status);
        } catch (const std::exception &e) {
            // ok stays true: trouble with the server is only logged, and the removal below runs in
            // any case.
            qWarning().noquote() << "logout: the server could not be told:" << e.what();
        }
    }
    try {
        auto removing = auth.logout();
        co_await removing;
    } catch (const std::exception &e) {
        // Only this step decides whether loggedOut() or the failure notice goes out.
        ok = false;
        qWarning().noquote() << "logout: the stored session could not be removed:" << e.what();
    }
    if (!self) co_return;
    m_loggingOut = false;
    if (ok) {
        emit loggedOut();
    } else {
        // Leaving for the login screen would leave a session that the next
        // start opens without a password; say so instead.
        emit notice(QStringLiteral("Logout failed: the stored session could not be removed."),
                    false);
    }
}
