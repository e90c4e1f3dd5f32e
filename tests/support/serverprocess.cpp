/*
 * Runs the server binary as a child process, both for one-off commands and as the long-lived
 * server under test. start() prepares the database through run(), one finished command at a time,
 * and only then launches `serve`, whose address it reads from standard output. Both paths share
 * the binary lookup, the environment and the tie to the parent process. stop() collects the exit
 * code and remaining log, and start() calls it first, so one object holds at most one server.
 */
#include "serverprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

ServerProcess::ServerProcess() : ServerProcess(Options{}) {}

ServerProcess::ServerProcess(Options options) : m_options(std::move(options)) {}

// Stops the server before the members go, so the temporary folder is not deleted while its
// database is in use.
ServerProcess::~ServerProcess()
{
    stop();
}

QString ServerProcess::binaryPath()
{
    const QString fromEnv = qEnvironmentVariable("DARTA_SERVER_BIN");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("darta-server"));
}

namespace {
// A server outlives no test: when the test process dies (a crash, a timeout
// kill), the kernel sends its server SIGTERM.
void tieToParent(QProcess &p)
{
#ifdef Q_OS_LINUX
    // Runs in the child between fork and exec; the setting survives the exec. Linux ties it to the
    // thread that started the child, so that thread ending also triggers the signal.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
    Q_UNUSED(p);
#endif
}
} // namespace

QProcessEnvironment ServerProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!m_options.testNow.isEmpty())
        env.insert(QStringLiteral("DARTA_SERVER_TEST_NOW"), QString::fromLatin1(m_options.testNow));
    return env;
}

// Blocks until the command ends. exitCode is -1 when it cannot start, crashes or exceeds 120
// seconds; for the first and last, `err` holds the reason instead of the command's own output.
ServerProcess::Result ServerProcess::run(const QStringList &args, const QByteArray &stdinData) const
{
    Result r;
    QProcess p;
    tieToParent(p);
    p.setProcessEnvironment(environment());
    p.start(binaryPath(), args);
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    if (!stdinData.isEmpty()) p.write(stdinData);
    // Gives the command end-of-file on stdin, so one that reads to the end does not hang.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(2000);
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Can be called again on the same object: the temporary folder is kept, so a restart without a
// `database` option reopens the same records.sqlite, and seeding and adding users run again on it.
// The log also carries over. On failure errorString() tells why.
bool ServerProcess::start()
{
    stop();
    m_error.clear();
    m_demoUsers.clear();
    if (!QFileInfo::exists(binaryPath())) {
        m_error = QStringLiteral("darta-server not found at ") + binaryPath();
        return false;
    }
    m_database = m_options.database;
    if (m_database.isEmpty()) {
        if (!m_temp) {
            m_temp = std::make_unique<QTemporaryDir>();
            if (!m_temp->isValid()) {
                m_error = QStringLiteral("cannot create a temporary folder");
                return false;
            }
        }
        m_database = m_temp->filePath(QStringLiteral("records.sqlite"));
    }

    if (m_options.seedDemo) {
        QStringList args{QStringLiteral("seed-demo"), QStringLiteral("--database"), m_database};
        if (!m_options.filesDir.isEmpty()) args << QStringLiteral("--files") << m_options.filesDir;
        const Result r = run(args);
        if (r.exitCode != 0) {
            m_error = QStringLiteral("seed-demo failed: ") + QString::fromUtf8(r.err);
            return false;
        }
        // "demo user: phone 9800000001, password abc, department 4, name Ram Thapa" yields those
        // four values. The department may be empty, and the name comes last because it may contain
        // spaces.
        static const QRegularExpression line(
            QStringLiteral(
                "^demo user: phone (\\S+), password (\\S+), department (\\S*), name (.*)$"),
            QRegularExpression::MultilineOption);
        auto it = line.globalMatch(QString::fromUtf8(r.out));
        while (it.hasNext()) {
            const auto m = it.next();
            // Follows the field order of User: phone, name, password, department, ward. The line
            // carries no admin flag, so `admin` stays false for each entry.
            m_demoUsers.append(
                {m.captured(1), m.captured(4).trimmed(), m.captured(2), m.captured(3), {}});
        }
    }

    for (const User &u : std::as_const(m_options.users)) {
        QStringList args{QStringLiteral("add-user"),
                         QStringLiteral("--database"),
                         m_database,
                         QStringLiteral("--phone"),
                         u.phone,
                         QStringLiteral("--name"),
                         u.name};
        if (!u.departmentId.isEmpty()) args << QStringLiteral("--department-id") << u.departmentId;
        if (!u.wardNumber.isEmpty()) args << QStringLiteral("--ward") << u.wardNumber;
        if (u.admin) args << QStringLiteral("--admin");
        // The password goes through stdin, which keeps it out of the process's argument list.
        const Result r = run(args, u.password.toUtf8() + '\n');
        if (r.exitCode != 0) {
            m_error = QStringLiteral("add-user failed: ") + QString::fromUtf8(r.err);
            return false;
        }
    }

    // With port 0 the system picks a free port, so the real one is known only from the listening
    // line below.
    QStringList args{QStringLiteral("serve"), QStringLiteral("--database"), m_database,
                     QStringLiteral("--listen"),
                     QStringLiteral("127.0.0.1:%1").arg(m_options.port)};
    if (!m_options.filesDir.isEmpty()) args << QStringLiteral("--files") << m_options.filesDir;
    args << m_options.extraServeArgs;

    m_process = std::make_unique<QProcess>();
    tieToParent(*m_process);
    m_process->setProcessEnvironment(environment());
    m_process->start(binaryPath(), args);
    if (!m_process->waitForStarted(10000)) {
        m_error = m_process->errorString();
        m_process.reset();
        return false;
    }

    static const QRegularExpression listening(
        QStringLiteral("^listening on (https?://[^\\s]+):(\\d+)\\s*$"));
    QByteArray out;
    QDeadlineTimer deadline(m_options.startTimeoutMs);
    while (!deadline.hasExpired()) {
        // Buffered lines are used up before the state check below, so output of a server that has
        // just exited still reaches the error message.
        if (m_process->canReadLine()) {
            const QString text = QString::fromUtf8(m_process->readLine());
            const auto m = listening.match(text);
            if (m.hasMatch()) {
                m_port = m.captured(2).toUShort();
                m_baseUrl = m.captured(1) + QLatin1Char(':') + m.captured(2);
                return true;
            }
            out += text.toUtf8();
            continue;
        }
        if (m_process->state() != QProcess::Running) break;
        // Waits in slices of at most 200 ms, so the deadline and process state are checked
        // regularly; with 50 ms left it waits 50. The lower bound of 1 keeps a negative value,
        // which means no timeout, from reaching Qt.
        m_process->waitForReadyRead(
            int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
    }
    m_log += m_process->readAllStandardError();
    m_error = QStringLiteral("darta-server did not report its address; output: ") +
              QString::fromUtf8(out) + QString::fromUtf8(m_log);
    stop();
    return false;
}

bool ServerProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QByteArray ServerProcess::serverLog()
{
    // Reading empties QProcess's buffer, so the text is appended to m_log, which holds the full
    // history.
    if (m_process) m_log += m_process->readAllStandardError();
    return m_log;
}

// Also handles a server that has already exited by itself: the signals are skipped and its exit
// code is still recorded. The log, database path and error text remain readable afterwards.
void ServerProcess::stop()
{
    if (!m_process) return;
    m_exitCode = -1;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
            // exitStatus() still reads NormalExit if the process has not ended within these 3
            // seconds; the mark keeps the exit code at -1 even then.
            m_process->setProperty("killed", true);
        }
    }
    if (m_process->exitStatus() == QProcess::NormalExit && !m_process->property("killed").toBool())
        m_exitCode = m_process->exitCode();
    // Unread output is lost with the QProcess, so it is saved before the reset.
    m_log += m_process->readAllStandardError();
    m_process.reset();
    m_baseUrl.clear();
    m_port = 0;
}
