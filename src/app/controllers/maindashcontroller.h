#pragma once
// The dashboard frame's state and rules: the page shown, the signed-in user
// (read once from the stored session), the administrative entry, the page
// titles, today's BS date text, the side-bar entries, the zoom presets and
// logout. Texts follow LanguageController.

#include "calendar/bscalendar.h"
#include "dashpage.h"
#include "frametexts.h"
#include "records/record.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcorotask.h>

class AppServices;
Q_MOC_INCLUDE("appservices.h")

class MainDashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    // The page of the content area: the selected one, or 0 where none exists.
    Q_PROPERTY(int contentIndex READ contentIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool usersPageShown READ usersPageShown NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageTitleChanged)
    Q_PROPERTY(QString todayBsDate READ todayBsDate NOTIFY todayBsDateChanged)
    Q_PROPERTY(bool userLoaded READ userLoaded NOTIFY userChanged)
    Q_PROPERTY(bool isAdministrative READ isAdministrative NOTIFY userChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userTextsChanged)
    Q_PROPERTY(QString userPhone READ userPhone NOTIFY userChanged)
    // What the profile page is given: {user: {...}} or {error: "User data not found"}.
    Q_PROPERTY(QVariantMap profileInput READ profileInput NOTIFY userChanged)
    // Side-bar entries shown now: [{index, tone, accent, icon, label}] (index:
    // its DashPage; tone: its colour's name in the theme, or empty where it
    // takes accent, its register's light colour); an entry is selected when
    // its index is selectedIndex.
    Q_PROPERTY(QVariantList navEntries READ navEntries NOTIFY navEntriesChanged)
    Q_PROPERTY(QString languageChipText READ languageChipText NOTIFY userTextsChanged)
    // The chip's text drawn in two parts: the flag in the flag font itself
    // (empty without one; named directly, since a search through the
    // system's fallback fonts for the first flag is slow), then the language.
    Q_PROPERTY(QString languageChipFlag READ languageChipFlag NOTIFY userTextsChanged)
    Q_PROPERTY(QString languageChipName READ languageChipName NOTIFY userTextsChanged)
    Q_PROPERTY(QString flagFontFamily READ flagFontFamily CONSTANT)
    Q_PROPERTY(FrameTexts texts READ texts NOTIFY userTextsChanged)
    Q_PROPERTY(QVariantList zoomPresets READ zoomPresets CONSTANT)
    // Every page of the content area has been made (see markPagesMade).
    Q_PROPERTY(bool pagesMade READ pagesMade NOTIFY pagesMadeChanged)

public:
    // How long logout waits for the server to end the session.
    static constexpr int kLogoutLimitMs = 5000;

    struct NavEntry
    {
        DashPage::Page index;
        // Its colour's name in the theme (WidgetThemes.tone); null: the
        // light colour of the register whose page it opens.
        const char *tone;
        const char *icon; // Material icon name
        QString nepali;
        QString english;
    };
    // All twelve entries, in side-bar order.
    [[nodiscard]] static const QList<NavEntry> &navTable();

    explicit MainDashController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] int initialIndex() const { return _selectedIndex; }
    void setInitialIndex(int index) { onItemTapped(index); }
    [[nodiscard]] int selectedIndex() const { return _selectedIndex; }
    [[nodiscard]] int contentIndex() const
    {
        return contentIndexFor(_selectedIndex, usersPageShown());
    }
    // DashPage::Users is the users page for an administrator on a server
    // that offers users; elsewhere it shows the home overview.
    [[nodiscard]] bool usersPageShown() const;
    [[nodiscard]] QString pageTitle() const;
    [[nodiscard]] QString todayBsDate() const { return m_today; }
    [[nodiscard]] bool userLoaded() const { return m_user.has_value(); }
    [[nodiscard]] bool isAdministrative() const { return isAdministrativeUser(m_user); }
    [[nodiscard]] QString userName() const;
    [[nodiscard]] QString userPhone() const;
    [[nodiscard]] QVariantMap profileInput() const;
    [[nodiscard]] QVariantList navEntries() const;
    [[nodiscard]] QString languageChipText() const;
    [[nodiscard]] QString languageChipFlag() const;
    [[nodiscard]] QString languageChipName() const;
    [[nodiscard]] QVariantList zoomPresets() const;

    // Rules, pure and tested on their own.
    [[nodiscard]] static int contentIndexFor(int selectedIndex, bool usersPage = false);
    [[nodiscard]] static QString getPageTitle(int index, bool nepali);
    [[nodiscard]] static QString bsDateText(const std::optional<bs::BsDate> &date, bool nepali);
    [[nodiscard]] static QString getTodayBsDate(bool nepali);
    [[nodiscard]] static bool isAdministrativeUser(const std::optional<Record> &user);
    [[nodiscard]] static QString userNameFor(const std::optional<Record> &user, bool nepali);
    [[nodiscard]] static QString userPhoneFor(const std::optional<Record> &user);
    [[nodiscard]] static QVariantMap profileInputFor(const std::optional<Record> &user);
    [[nodiscard]] static QString languageChipFor(bool nepali, bool flags);
    // Whether a colour emoji font for the flags is installed.
    [[nodiscard]] static bool hasFlagFont();
    // The side bar's, the header buttons' and the zoom dialog's texts.
    [[nodiscard]] FrameTexts texts() const;
    // The colour emoji font that draws the flags, or empty.
    [[nodiscard]] static QString flagFontFamily();

    // Shows page `index` (no bounds check: the content area falls back to 0).
    Q_INVOKABLE void onItemTapped(int index);
    // Reads the stored user record once; runs when services are set.
    Q_INVOKABLE void loadUser();
    // "Live Refresh": redraws what the frame computes (today's date).
    Q_INVOKABLE void refresh();
    // Removes the stored session, then emits loggedOut().
    Q_INVOKABLE void logout();
    // A zoom preset is shown selected when the zoom is within 0.02 of it.
    Q_INVOKABLE static bool presetSelected(double preset, double zoom);
    // A value as a whole percentage and "%": 0.7 gives "70%".
    Q_INVOKABLE static QString percentText(double value);

    // The frame makes its pages one after another, over several frames, and
    // says so when the last is made.
    Q_INVOKABLE void markPagesMade();
    [[nodiscard]] bool pagesMade() const { return m_pagesMade; }

    // For tests: the user record as if read from the store.
    void setUser(const std::optional<Record> &user);
    // For tests: the clock the header's date follows (UTC; the system's by default).
    void setClock(std::function<QDateTime()> clock);

signals:
    void servicesChanged();
    void selectedIndexChanged();
    void pageTitleChanged();
    void todayBsDateChanged();
    void userChanged();
    void userTextsChanged();
    void navEntriesChanged();
    void loggedOut();
    void pagesMadeChanged();
    void notice(const QString &text, bool success);

private:
    QCoro::Task<> readUser();
    QCoro::Task<> runLogout();
    void onLanguageChanged();
    void updateToday();
    void armDayTimer();

    QPointer<AppServices> m_services;
    int _selectedIndex = 0;
    std::optional<Record> m_user;
    QString m_today;
    // The date is read again just after every minute turns, so a client left
    // open past midnight shows the new day within a minute.
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    QTimer m_dayTimer;
    bool m_userRequested = false;
    bool m_loggingOut = false;
    bool m_pagesMade = false;
};
