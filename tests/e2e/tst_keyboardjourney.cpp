// A clerk's whole day by keyboard alone, against darta-server: from the
// login screen (phone, password, the login button), into the side bar (Tab,
// the arrow keys, a visible focus ring), a new Darta opened with Enter and
// typed into from its first input, its date picked in the picker, saved from
// the save button (with its ring) and, after the success dialog, back in its
// register with the record shown. Then the window-wide keys: Ctrl+1 ... the
// entries, Ctrl+F the page's search, Esc out of the editor.
//
// With DC_E2E_SHOTS=<folder> set, the window is saved there at each stage
// (run under Xvfb for real rendering).
#include "appservices.h"
#include "awaitoutcome.h"
#include "maindashcontroller.h"
#include "recordinglauncher.h"
#include "records/recordlist.h"
#include "registertable.h"
#include "scriptedfiledialogs.h"
#include "serverprocess.h"
#include "uidriver.h"

namespace {
const QString kViewTitle = QStringLiteral("दर्ता अभिलेखहरू (View Darta Records)");
} // namespace

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

class TestKeyboardJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        m_server = std::make_unique<ServerProcess>(ServerProcess::Options{
            .users = {{QStringLiteral("9800000031"), QStringLiteral("Hari Clerk"),
                       QStringLiteral("keyboard-password-1"), QStringLiteral("2"), QString()}}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_services.setServer(ServerAddress::parse(m_server->baseUrl()));
        m_services.setLauncher(m_launcher);
        m_services.setFileDialogs(&m_dialogs);
        AppServices::provide(&m_services);
        m_engine.load(
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/DartaChalani/qml/Main.qml")));
        QVERIFY(!m_engine.rootObjects().isEmpty());
        m_ui = std::make_unique<UiDriver>(m_engine);
        QVERIFY(m_ui->waitForWindow());
    }

    void loginToSavedDartaAndItsRegister()
    {
        const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
        const QString subject = QStringLiteral("Keyboard journey letter");

        // The login screen opens with the cursor in the phone field.
        QVERIFY(m_ui->waitFor([&] { return focusedName() == QStringLiteral("PHONE NUMBER"); }));
        m_ui->typeKeys(QStringLiteral("9800000031"));
        QVERIFY(tabTo(QStringLiteral("PASSWORD")));
        m_ui->typeKeys(QStringLiteral("keyboard-password-1"));
        QVERIFY(tabTo(QStringLiteral("LOGIN")));
        m_ui->pressKey(Qt::Key_Return);
        QVERIFY2(m_ui->waitForShown(QStringLiteral("नयाँ दर्ता"), 20000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        QVERIFY(m_ui->waitFor(
            [&] {
                return m_ui->findByObjectName(QStringLiteral("mainDash")) &&
                       m_ui->findByObjectName(QStringLiteral("mainDash"))
                           ->property("controller")
                           .value<QObject *>()
                           ->property("pagesMade")
                           .toBool();
            },
            20000));
        shot("dashboard");

        // Tab reaches the side bar's first entry, with its ring; Down moves on.
        QVERIFY(tabTo(MainDashController::navTable().at(0).nepali));
        QVERIFY(ringShown(m_ui->window()->activeFocusItem()));
        m_ui->pressKey(Qt::Key_Down);
        QCOMPARE(focusedName(), QStringLiteral("नयाँ दर्ता"));
        QVERIFY(ringShown(m_ui->window()->activeFocusItem()));
        shot("sidebar-focus");
        m_ui->pressKey(Qt::Key_Return);
        QVERIFY(m_ui->waitForShown(t.bannerTitle));

        // The form opens with the cursor in its first input.
        QVERIFY(
            m_ui->waitFor([&] { return focusedName() == QStringLiteral("पत्रको विषय (Subject)"); }));
        m_ui->typeKeys(subject);
        m_ui->pressKey(Qt::Key_Tab);
        QCOMPARE(focusedName(), t.partyPlaceholder);
        m_ui->typeKeys(QStringLiteral("Ward office"));
        QVERIFY(tabTo(t.datePlaceholder));
        m_ui->pressKey(Qt::Key_Space);
        QVERIFY(m_ui->waitForShown(QStringLiteral("Next month")));
        m_ui->pressKey(Qt::Key_Return); // today
        QVERIFY(m_ui->waitForGone(QStringLiteral("Next month")));
        QVERIFY(tabTo(t.saveLabel));
        QVERIFY(ringShown(m_ui->window()->activeFocusItem()));
        shot("save-button-focus");
        m_ui->pressKey(Qt::Key_Return);
        QVERIFY(m_ui->waitForShown(t.successText, 15000));
        QCOMPARE(focusedName(), QStringLiteral("OK"));
        m_ui->pressKey(Qt::Key_Return);

        // Back in its register, the new record shown.
        QVERIFY2(m_ui->waitForShown(subject, 15000),
                 qPrintable(m_ui->shownNames().join(QStringLiteral(" | "))));
        QVERIFY(m_ui->find(kViewTitle));
        shot("register");
        QCOMPARE(serverSubjects().count(subject), 1);
    }

    // Ctrl+N opens the Nth entry and puts the keyboard on the page's first
    // input or list; Ctrl+F puts it in the page's search.
    void windowKeys()
    {
        const RegisterTable &t = RegisterTable::of(RegisterKind::Darta);
        // Shortcuts act in the active window only.
        m_ui->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui->window()));
        QTest::keyClick(m_ui->window(), Qt::Key_1, Qt::ControlModifier);
        QVERIFY(m_ui->waitForShown(QStringLiteral("Live Refresh")));
        // The overview's keyboard starts on its first shortcut card, with a ring.
        QTRY_COMPARE(focusedName(), QStringLiteral("चलानी दर्ता (Outgoing)"));
        QVERIFY(ringShown(m_ui->window()->activeFocusItem()) ||
                m_ui->window()->activeFocusItem()->property("visualFocus").toBool());
        QTest::keyClick(m_ui->window(), Qt::Key_3, Qt::ControlModifier);
        QVERIFY(m_ui->waitForShown(kViewTitle));
        QTRY_COMPARE(focusedObjectName(), QStringLiteral("searchField"));
        QTest::keyClick(m_ui->window(), Qt::Key_2, Qt::ControlModifier);
        QVERIFY(m_ui->waitForShown(t.bannerTitle));
        QTRY_COMPARE(focusedName(), QStringLiteral("पत्रको विषय (Subject)"));
        // The update chooser: Ctrl+F into its search, then a card opens the
        // editor with Enter, and Esc closes it.
        QTest::keyClick(m_ui->window(), Qt::Key_4, Qt::ControlModifier);
        QVERIFY(m_ui->waitForShown(t.chooserTitle));
        QTest::keyClick(m_ui->window(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(focusedObjectName(), QStringLiteral("chooserSearchField"));
        m_ui->typeKeys(QStringLiteral("Keyboard journey"));
        QVERIFY(m_ui->waitForShown(QStringLiteral("Keyboard journey letter")));
        QVERIFY(tabTo(QStringLiteral("Keyboard journey letter")));
        m_ui->pressKey(Qt::Key_Return);
        QVERIFY(m_ui->waitForShown(t.updateLabel, 10000)); // the editor's own button
        settle();
        QVERIFY2(m_ui->waitFor([&] { return PageFocusIsInput(); }), qPrintable(focusedName()));
        shot("editor");
        m_ui->pressKey(Qt::Key_Escape);
        settle();
        QVERIFY(m_ui->waitForGone(t.updateLabel, 10000));
        QVERIFY(m_ui->waitForShown(t.chooserTitle));
    }

private:
    [[nodiscard]] QString focusedName() const
    {
        QQuickItem *item = m_ui->window()->activeFocusItem();
        return item ? UiDriver::accessibleName(item) : QString();
    }
    [[nodiscard]] QString focusedObjectName() const
    {
        QQuickItem *item = m_ui->window()->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    [[nodiscard]] bool PageFocusIsInput() const
    {
        QQuickItem *item = m_ui->window()->activeFocusItem();
        return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
    }
    // Presses Tab until the focused control has this accessible name.
    bool tabTo(const QString &name, int maxSteps = 40)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (focusedName() == name) return true;
            m_ui->pressKey(Qt::Key_Tab);
            QTest::qWait(20);
        }
        qWarning().noquote() << "Tab never reached" << name << "; focused:" << focusedName();
        return false;
    }
    // The control's keyboard focus ring is drawn.
    static bool ringShown(QQuickItem *control)
    {
        if (!control) return false;
        const auto rings = control->findChildren<QQuickItem *>(QStringLiteral("focusRing"));
        for (QQuickItem *ring : rings)
            if (UiDriver::isShown(ring)) return true;
        return false;
    }
    void settle()
    {
        QQuickItem *stack = m_ui->findByObjectName(QStringLiteral("navigationStack"));
        QVERIFY(stack);
        QTRY_VERIFY(!stack->property("busy").toBool());
    }
    QStringList serverSubjects()
    {
        RegistryService registry = m_services.registryService();
        const auto outcome = awaitOutcome(registry.getRecords(RegisterKind::Darta));
        QStringList out;
        if (!outcome.value) return out;
        for (qsizetype i = 0; i < outcome.value->size(); ++i)
            out.append(outcome.value->text(i, RecordList::Subject));
        return out;
    }
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DC_E2E_SHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(300);
        m_ui->window()->grabWindow().save(folder + QStringLiteral("/keyboard-") + name + ".png");
    }

    std::unique_ptr<ServerProcess> m_server;
    AppServices m_services;
    ScriptedFileDialogs m_dialogs;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    QQmlApplicationEngine m_engine;
    std::unique_ptr<UiDriver> m_ui;
};

QTEST_MAIN(TestKeyboardJourney)
#include "tst_keyboardjourney.moc"
