// The keyring store against a Secret Service that takes every call and never
// answers (on a D-Bus daemon of the test's own): the first read gives up
// after the store's answer limit, the session lives in memory from then on,
// and the clerk is told once. Without the limit a read waits for the bus's
// own 25 s timeout, with the sign-in gate stuck on its progress indicator.
#include "awaitoutcome.h"
#include "platform/securestore.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

class SilentSecrets : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true; // taken, never answered
    }
    int calls = 0;
};

} // namespace

class TestSecureStore : public QObject
{
    Q_OBJECT
    QProcess m_bus;
    SilentSecrets m_secrets;

private slots:
    void initTestCase()
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(5000), "dbus-daemon does not start");
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 5000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Both the keyring library and Qt's D-Bus read this on first use.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection silent =
            QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("silent"));
        QVERIFY(silent.isConnected());
        QVERIFY(silent.registerService(QStringLiteral("org.freedesktop.secrets")));
        QVERIFY(silent.registerVirtualObject(QStringLiteral("/"), &m_secrets,
                                             QDBusConnection::SubPath));
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("silent"));
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }

    void hangingKeyringFallsBackToMemory()
    {
        QStringList warnings;
        KeychainSecureStore store(QStringLiteral("dc-test-silent"),
                                  [&](const QString &w) { warnings.append(w); });
        store.setAnswerTimeoutMs(1000);
        QElapsedTimer clock;
        clock.start();
        const auto first = awaitOutcome(store.read(QStringLiteral("auth_token")));
        QVERIFY2(first.ok(), qPrintable(first.error));
        QVERIFY(!first.value->has_value());
        // Well inside the bus's 25 s: the store's own limit ended the wait.
        QVERIFY2(clock.elapsed() < 12000, QByteArray::number(clock.elapsed()).constData());
        QVERIFY2(m_secrets.calls > 0, "the keyring was never asked");
        QVERIFY(store.usingMemory());
        QCOMPARE(warnings, QStringList{KeychainSecureStore::fallbackWarning()});

        // From now on the session lives in memory, at once, and the clerk is not told again.
        clock.restart();
        QVERIFY(awaitOutcome(store.write(QStringLiteral("auth_token"), QStringLiteral("t"))).ok());
        const auto again = awaitOutcome(store.read(QStringLiteral("auth_token")));
        QCOMPARE(again.value->value_or(QString()), QStringLiteral("t"));
        QVERIFY(awaitOutcome(store.remove(QStringLiteral("auth_token"))).ok());
        QVERIFY(!awaitOutcome(store.read(QStringLiteral("auth_token"))).value->has_value());
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(warnings.size(), 1);
    }
};

QTEST_MAIN(TestSecureStore)
#include "tst_securestore.moc"
