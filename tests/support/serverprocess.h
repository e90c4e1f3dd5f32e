#pragma once
// Runs the real records server (darta-server) for a test: a temporary SQLite
// database, optionally seeded with the demo data or with given users, on
// 127.0.0.1 with a free port. The destructor stops the server (SIGTERM, then
// kill) and removes the temporary files.
//
//     ServerProcess server({.users = {{"9800000001", "Ram Thapa", "secret-pw", "4"}}});
//     QVERIFY2(server.start(), qPrintable(server.errorString()));
//     client.setBaseAddress(server.baseUrl());   // "http://127.0.0.1:PORT"
//
// With `seedDemo`, demoUsers() lists the demo accounts with the passwords the
// seeding drew at random (the first is the administrative user of department
// "4", the second an ordinary clerk).
//
// The binary is found through the environment variable DARTA_SERVER_BIN, or
// beside the test executable (every executable lands in build/bin). A test
// target that uses this helper should add_dependencies(<target> darta-server).
//
// Calls block (QProcess::waitFor...), which suits a test's init()/initTestCase().
// On Linux the server also gets SIGTERM when the test process dies unexpectedly.

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class ServerProcess
{
public:
    struct User
    {
        QString phone;
        QString name;
        QString password;
        QString departmentId; // empty: none
        QString wardNumber;   // empty: none
        bool admin = false;   // add-user --admin
    };

    struct Options
    {
        bool seedDemo = false; // run `seed-demo` before serving
        QList<User> users;     // added with `add-user` before serving
        QString filesDir;      // served under /files/ (and filled by seed-demo when seeding)
        QString database;      // empty: a fresh SQLite file in a temporary folder
        QByteArray testNow;    // ISO 8601 instant the server's clock starts at (tests only)
        QStringList extraServeArgs;
        quint16 port = 0; // the port to listen on; 0: a free one
        int startTimeoutMs = 20000;
    };

    ServerProcess();
    explicit ServerProcess(Options options);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Seeds/adds users as asked, starts `serve` and waits for its listening line.
    [[nodiscard]] bool start();
    // SIGTERM, wait; kill when it does not stop. Safe to call twice.
    void stop();

    [[nodiscard]] bool isRunning() const;
    // Exit code of the last stopped server; -1 when it crashed or had to be killed.
    [[nodiscard]] int exitCode() const { return m_exitCode; }
    [[nodiscard]] QString baseUrl() const { return m_baseUrl; } // no trailing slash
    [[nodiscard]] QUrl url(const QString &path) const { return QUrl(m_baseUrl + path); }
    [[nodiscard]] quint16 port() const { return m_port; }
    // The running server's process id (for signals); 0 when none runs.
    [[nodiscard]] qint64 pid() const { return m_process ? m_process->processId() : 0; }
    [[nodiscard]] QString databasePath() const { return m_database; }
    [[nodiscard]] QString filesDir() const { return m_options.filesDir; }
    [[nodiscard]] QList<User> demoUsers() const { return m_demoUsers; }
    [[nodiscard]] QString errorString() const { return m_error; }
    // Everything the server wrote to stderr so far (one line per request).
    [[nodiscard]] QByteArray serverLog();

    // Runs one darta-server command to completion (for add-user/seed-demo tests).
    struct Result
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    [[nodiscard]] Result run(const QStringList &args, const QByteArray &stdinData = {}) const;

    [[nodiscard]] static QString binaryPath();

private:
    [[nodiscard]] QProcessEnvironment environment() const;

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<QProcess> m_process;
    QString m_database;
    QString m_baseUrl;
    quint16 m_port = 0;
    QList<User> m_demoUsers;
    QString m_error;
    QByteArray m_log;
    int m_exitCode = -1;
};
