// The registers' change cursors on the real darta-server, on both back ends:
// a list's ETag and If-None-Match, the records changed since a cursor, the
// cursors it cannot continue from (410), the request that waits for the next
// change, saves that started from an older version (If-Match, 412), and the
// change numbers of an import and of a restore.

#include "adminapi.h"
#include "api/changecursor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace adminapi;

namespace {

// How long a waiting request is held here (the server's DARTA_SERVER_TEST_CHANGES_WAIT_MS).
constexpr int kHoldMs = 4000;

// A default-constructed cursor has epoch and number -1, values that the comparisons below never
// expect, so a failed parse shows up as a failed check. The fields are open so that a test can
// spoil just one of them and write the rest back unchanged.
struct Cursor
{
    QString id;
    qint64 epoch = -1;
    qint64 number = -1;
    [[nodiscard]] QString text() const
    {
        // The bare form that since and after take: id "ab", epoch 3 and number 17 give ab.3.17. An
        // ETag carries the same text inside double quotes.
        return QStringLiteral("%1.%2.%3").arg(id).arg(epoch).arg(number);
    }
};

// Takes both the quoted ETag and the bare cursor from a JSON body. It is looser than
// changecursor::parse: a part that is no number becomes 0, and anything but three parts, such as a
// missing header, gives the default cursor with -1.
Cursor parseCursor(QByteArray text)
{
    if (text.startsWith('"') && text.endsWith('"')) text = text.mid(1, text.size() - 2);
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 3) return {};
    return {QString::fromLatin1(parts[0]), parts[1].toLongLong(), parts[2].toLongLong()};
}

// The list is taken by value, so adding the Authorization header leaves the caller's headers as
// they were.
QList<std::pair<QByteArray, QByteArray>> auth(const QString &token,
                                              QList<std::pair<QByteArray, QByteArray>> more = {})
{
    more.append({"Authorization", bearer(token)});
    return more;
}

Answer get(const ServerProcess &s, const QString &pathAndQuery, const QString &token,
           const QList<std::pair<QByteArray, QByteArray>> &headers = {})
{
    // Path and query are joined as text and parsed together by QUrl, so callers can append ?since=
    // and a cursor directly; whatever they append must already be in URL form.
    return request("GET", QUrl(s.baseUrl() + pathAndQuery), {}, auth(token, headers));
}

Answer create(const ServerProcess &s, const QString &token, const json &body,
              const char *path = "/dartas")
{
    return request("POST", s.url(QLatin1String(path)), QByteArray::fromStdString(body.dump()),
                   auth(token));
}

Answer update(const ServerProcess &s, const QString &token, qint64 id, const json &body,
              const QByteArray &ifMatch = {}, const char *path = "/dartas")
{
    QList<std::pair<QByteArray, QByteArray>> h;
    // An empty ifMatch means no header at all, which is the unconditional save, and not an
    // If-Match header with an empty value.
    if (!ifMatch.isEmpty()) h.append({"If-Match", ifMatch});
    return request("PUT", s.url(QStringLiteral("%1/%2").arg(QLatin1String(path)).arg(id)),
                   QByteArray::fromStdString(body.dump()), auth(token, h));
}

std::string str(const json &v)
{
    // A value that is not a string, null included, becomes an empty string where get would throw,
    // so an unexpected answer ends in a failed comparison and not in an exception.
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Keeps the order of the list, which the tests rely on to check the order of changes. A record
// without a subject still takes its place as an empty string, so it cannot go unnoticed.
QStringList subjects(const json &list)
{
    QStringList out;
    for (const json &r : list)
        out << QString::fromStdString(r.value("subject", std::string()));
    return out;
}

// A GET /changes that is still out while the test goes on.
class Waiting
{
public:
    // The request starts here, but its end is only noticed while the event loop runs, as in
    // wait(). The lambda below holds this, so the object has to stay where it was built.
    Waiting(const ServerProcess &s, const QString &token, const QString &after)
    {
        QUrl url = s.url(QStringLiteral("/changes"));
        // A null string leaves the query out, while an empty but non-null one sends "after=" with
        // nothing behind it. The two are different requests: the first asks for the present
        // cursors, the second names an unusable one.
        if (!after.isNull()) url.setQuery(QStringLiteral("after=") + after);
        QNetworkRequest req(url);
        req.setRawHeader("Authorization", bearer(token));
        // Far longer than the 4 seconds of the hold, so a held request ends by the server's answer
        // and not by this limit, yet a server that stays silent cannot keep the reply open for
        // good.
        req.setTransferTimeout(60000);
        m_timer.start();
        m_reply.reset(m_nam.get(req));
        QObject::connect(m_reply.get(), &QNetworkReply::finished,
                         [this] { m_elapsed = m_timer.elapsed(); });
    }
    [[nodiscard]] bool done() const { return m_reply->isFinished(); }
    // Waits for the answer (at most `ms`).
    bool wait(int ms)
    {
        // The spy only sees signals sent after it was made, so a reply that has already finished
        // must be caught first, or the call would sit out the whole time. The result comes from
        // done() and not from the spy, which covers both cases.
        if (!done()) QSignalSpy(m_reply.get(), &QNetworkReply::finished).wait(ms);
        return done();
    }
    [[nodiscard]] int status() const
    {
        // Without an HTTP response the attribute is invalid and this gives 0, which matches no
        // status the tests expect.
        return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    json body()
    {
        // Reading empties the reply, so the bytes are kept for later calls. Call it only after the
        // answer is complete, since a part read too early would be kept as the whole.
        if (m_body.isEmpty()) m_body = m_reply->readAll();
        // With exceptions turned off, text that is not JSON gives a discarded value instead of
        // throwing.
        return json::parse(m_body.constData(), m_body.constData() + m_body.size(), nullptr, false);
    }
    [[nodiscard]] qint64 elapsed() const { return m_elapsed; }

private:
    // Each request has a manager of its own, because one QNetworkAccessManager runs only six
    // HTTP/1.1 requests to a host at a time and would queue the rest on the client side. It is
    // declared before the reply so that the reply is destroyed first; the manager is the reply's
    // parent and would otherwise delete it a second time.
    QNetworkAccessManager m_nam;
    std::unique_ptr<QNetworkReply> m_reply;
    QElapsedTimer m_timer;
    // Stays -1 until the reply has finished, so it is only meaningful after a successful wait().
    qint64 m_elapsed = -1;
    QByteArray m_body;
};

} // namespace

class TestChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before the first server is started, because a process takes its environment when it
        // starts.
        qputenv("DARTA_SERVER_TEST_CHANGES_WAIT_MS", QByteArray::number(kHoldMs));
    }

    // The cursor's text in-process: what is a cursor, and which the database as it stands
    // (id ...aa, epoch 3, change 17) can go on from; entity tags as HTTP quotes them.
    void cursorRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<bool>("continuable");
        // Thirty characters here and two in each row make the 32 of a database id, so a row can
        // differ from the state's id in its last two characters alone.
        const QByteArray id(30, 'c');
        QTest::newRow("current") << id + "aa.3.17" << true << true;
        QTest::newRow("behind") << id + "aa.3.0" << true << true;
        // Change 18 does not exist yet in a database that stands at 17. The text is well formed,
        // so it parses and is only refused as a place to go on from.
        QTest::newRow("ahead") << id + "aa.3.18" << true << false;
        QTest::newRow("other epoch") << id + "aa.2.17" << true << false;
        QTest::newRow("other database") << id + "ab.3.17" << true << false;
        QTest::newRow("upper-case id") << id + "AA.3.17" << false << false;
        QTest::newRow("short id") << id + "a.3.17" << false << false;
        QTest::newRow("two parts") << id + "aa.3" << false << false;
        QTest::newRow("four parts") << id + "aa.3.17.1" << false << false;
        QTest::newRow("negative") << id + "aa.3.-1" << false << false;
        QTest::newRow("empty epoch") << id + "aa..17" << false << false;
        QTest::newRow("space") << id + "aa.3. 17" << false << false;
        // This number would still fit a qint64, whose largest value is 9223372036854775807, so the
        // row shows that the parser limits the digits before overflow becomes a question.
        QTest::newRow("19 digits") << id + "aa.3.1234567890123456789" << false << false;
        // The parser takes the bare cursor only; the quotes of an entity tag have to be removed
        // with untagged() first.
        QTest::newRow("quoted") << '"' + id + "aa.3.17" + '"' << false << false;
    }
    void cursorRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, parses);
        QFETCH(bool, continuable);
        ChangeState state;
        state.databaseId = QString(30, u'c') + QStringLiteral("aa");
        state.epoch = 3;
        state.number = 17;
        const std::optional<changecursor::Cursor> c = changecursor::parse(text);
        QCOMPARE(c.has_value(), parses);
        // continuable is not called when nothing was parsed, so a row that does not parse has to
        // expect false here as well.
        QCOMPARE(c && changecursor::continuable(*c, state), continuable);
        if (c) {
            // format takes id and epoch from the state but the number as a separate argument, so
            // the state's own number is left unset here.
            ChangeState of;
            of.databaseId = c->databaseId;
            of.epoch = c->epoch;
            QCOMPARE(changecursor::format(of, c->number), text); // read back as written
        }
        const QByteArray tag = changecursor::entityTag(state, 17);
        QCOMPARE(changecursor::untagged(tag), state.databaseId.toLatin1() + ".3.17");
        // A leading space and the weak mark W/ are dropped too, so a tag that comes back in weak
        // form still names the same cursor.
        QCOMPARE(changecursor::untagged(" W/" + tag), changecursor::untagged(tag));
    }

    // A list names its register's cursor; a list of changes since it holds what was
    // created or changed after it, once each, in the order of the changes.
    void changesSinceCursor_data() { addBackends(); }
    void changesSinceCursor()
    {
        START_OR_SKIP(s);
        const QString t = signedIn(*s, kAdminPhone, kAdminPassword);
        JCOMPARE(request("GET", s->url(QStringLiteral("/capabilities"))).parsed()["changes"],
                 json::object());
        QCOMPARE(create(*s, t, {{"subject", "a"}}).status, 201);
        // The id is kept because this record is updated twice further down, to show that it is
        // then listed only once.
        const qint64 b = create(*s, t, {{"subject", "b"}}).parsed().value("id", qint64(0));
        QCOMPARE(create(*s, t, {{"subject", "x"}}, "/chalanis").status, 201);

        const Answer whole = get(*s, QStringLiteral("/dartas"), t);
        QCOMPARE(whole.status, 200);
        const QByteArray tag = whole.headers.value("etag");
        const Cursor dartas = parseCursor(tag);
        QVERIFY2(dartas.id.size() == 32 && tag.startsWith('"'), tag.constData());
        const Cursor chalanis =
            parseCursor(get(*s, QStringLiteral("/chalanis"), t).headers["etag"]);
        // One sequence for both registers: three writes, the Darta register's last was the second.
        QCOMPARE(dartas.number, 2);
        // The number is that of the register's own last write, not of the database: a and b took 1
        // and 2, and the Chalani took 3.
        QCOMPARE(chalanis.number, 3);
        QCOMPARE(chalanis.id, dartas.id);

        // Nothing changed: 304 without a body, and an empty list of changes.
        const Answer same = get(*s, QStringLiteral("/dartas"), t, {{"If-None-Match", tag}});
        QCOMPARE(same.status, 304);
        QVERIFY(same.body.isEmpty());
        QCOMPARE(same.headers.value("etag"), tag);
        // Going on from the present cursor is a success with an empty list, and the tag that comes
        // back is the same one, so a client can keep asking with it.
        const Answer none = get(*s, QStringLiteral("/dartas?since=") + dartas.text(), t);
        QCOMPARE(none.status, 200);
        JCOMPARE(none.parsed(), json::array());
        QCOMPARE(none.headers.value("etag"), tag);

        // An update of an older record, a new one, and the first updated again.
        QCOMPARE(update(*s, t, b, {{"subject", "b2"}}).status, 200);
        QCOMPARE(create(*s, t, {{"subject", "c"}}).status, 201);
        QCOMPARE(update(*s, t, b, {{"subject", "b3"}}).status, 200);
        const Answer since = get(*s, QStringLiteral("/dartas?since=") + dartas.text(), t);
        QCOMPARE(since.status, 200);
        // After the cursor at 2, the update to b2 took change 4, c took 5 and the update to b3
        // took 6. A record carries only its latest number, so b appears once, after c, and its
        // state at change 4 is not listed.
        QCOMPARE(subjects(since.parsed()), (QStringList{"c", "b3"}));
        const json fresh = get(*s, QStringLiteral("/dartas"), t).parsed();
        // Here b is second because it changed last, and in the whole list it is the middle one of
        // three, so index 1 is the same record in both.
        QCOMPARE(since.parsed()[1].dump(), fresh[1].dump()); // the record as the list shows it
        const Cursor next = parseCursor(since.headers.value("etag"));
        QCOMPARE(next.number, 6);
        QCOMPARE(get(*s, QStringLiteral("/dartas"), t).headers.value("etag"),
                 since.headers.value("etag"));
        // The old tag names change 2 while the register now stands at 6, so the list is sent again
        // in full.
        QVERIFY(get(*s, QStringLiteral("/dartas"), t, {{"If-None-Match", tag}}).status == 200);
        // The other register did not move.
        JCOMPARE(get(*s, QStringLiteral("/chalanis?since=") + chalanis.text(), t).parsed(),
                 json::array());
    }

    // Cursors the server cannot continue from: the client fetches the whole list again.
    void unusableCursors_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("kind");
        // Two back ends with six kinds each make twelve rows; the row name carries both, so a
        // failure tells which pair it was.
        for (const char *backend : {"sqlite", "postgresql"})
            for (const char *kind : {"not a cursor", "empty", "other database", "other epoch",
                                     "from the future", "negative"})
                QTest::addRow("%s, %s", backend, kind)
                    << QString::fromLatin1(backend) << QString::fromLatin1(kind);
    }
    void unusableCursors()
    {
        QFETCH(QString, kind);
        START_OR_SKIP(s);
        const QString t = signedIn(*s, kAdminPhone, kAdminPassword);
        QCOMPARE(create(*s, t, {{"subject", "a"}}).status, 201);
        Cursor c = parseCursor(get(*s, QStringLiteral("/dartas"), t).headers.value("etag"));
        // One write puts the database at 1, which makes 2 the first number from the future used
        // below.
        QCOMPARE(c.number, 1);
        QString text;
        if (kind == QLatin1String("not a cursor")) text = QStringLiteral("abc.1");
        // Empty but not null, so that Waiting below sends an empty after instead of leaving it
        // out.
        if (kind == QLatin1String("empty")) text = QStringLiteral("");
        if (kind == QLatin1String("other database")) {
            // Swaps only the first character for another digit. The id keeps its length and form,
            // so the cursor still parses and is refused for naming another database, not for its
            // shape.
            c.id = QString(c.id).replace(0, 1, c.id.at(0) == QLatin1Char('0') ? u'1' : u'0');
            text = c.text();
        }
        // The comma expression first changes the one field and then gives the text, so the rest of
        // the cursor stays valid.
        if (kind == QLatin1String("other epoch")) text = (++c.epoch, c.text());
        if (kind == QLatin1String("from the future")) text = (c.number = 2, c.text());
        if (kind == QLatin1String("negative")) text = c.id + QStringLiteral(".0.-1");
        const Answer since = get(*s, QStringLiteral("/dartas?since=") + text, t);
        QCOMPARE(since.status, 410);
        QVERIFY(!since.error().empty());
        // The waiting request must refuse the same text too. Holding it would be pointless, since
        // no later change can make such a cursor usable for this client.
        Waiting w(*s, t, text);
        QVERIFY(w.wait(kHoldMs));
        QCOMPARE(w.status(), 410);
    }

    // A cursor so far behind that the whole list costs less is not gone on from.
    void farBehindCursor_data() { addBackends(); }
    void farBehindCursor()
    {
        START_OR_SKIP(s);
        const QString t = signedIn(*s, kAdminPhone, kAdminPassword);
        QCOMPARE(create(*s, t, {{"subject", "a"}}).status, 201);
        const Cursor first = parseCursor(get(*s, QStringLiteral("/dartas"), t).headers["etag"]);
        constexpr int kWritten = 10001; // one more than an answer of changes holds
        {
            // The rows go straight into the tables in a single transaction, which spares ten
            // thousand requests and a commit for each row.
            QSqlDatabase db = openDirect(s->databasePath(), QStringLiteral("many"));
            QSqlQuery q(db);
            QVERIFY(db.transaction());
            QVERIFY(q.prepare(QStringLiteral(
                "INSERT INTO records (register, number, fiscal_year, body, created_at, updated_at,"
                " change_number) VALUES ('darta', ?, '2070/71', '{\"subject\":\"x\"}',"
                " '2014-01-01T00:00:00Z', '2014-01-01T00:00:00Z', ?)")));
            // With the first record at change 1, these rows take the changes 2 to 10002, without a
            // gap and without using a number twice.
            for (int n = 1; n <= kWritten; ++n) {
                q.bindValue(0, n);
                q.bindValue(1, first.number + n);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            // The database's own number has to move along with the rows. A cursor beyond it counts
            // as one from the future and would be refused.
            QVERIFY(q.exec(QStringLiteral("UPDATE database_state SET change_number = %1")
                               .arg(first.number + kWritten)));
            QVERIFY(db.commit());
            // The query has to let go of the connection before it is closed, and both have to be
            // out of scope before removeDatabase, or Qt warns that the connection is still in use.
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("many"));
        // Since change 1 there are 10001 changed records, one too many. The cursor at 2, tried
        // next, leaves exactly 10000 and is still answered, so the two requests mark both sides of
        // the limit.
        QCOMPARE(get(*s, QStringLiteral("/dartas?since=") + first.text(), t).status, 410);
        Cursor next = first;
        ++next.number;
        const Answer most = get(*s, QStringLiteral("/dartas?since=") + next.text(), t);
        QCOMPARE(most.status, 200);
        QCOMPARE(most.parsed().size(), size_t(kWritten - 1));
        QCOMPARE(parseCursor(most.headers.value("etag")).number, first.number + kWritten);
    }

    // A renamed user shows anew in every record: the cursors from before go.
    void renameStartsAnew_data() { addBackends(); }
    void renameStartsAnew()
    {
        START_OR_SKIP(s);
        const QString t = signedIn(*s, kAdminPhone, kAdminPassword);
        QCOMPARE(create(*s, t, {{"subject", "a"}}).status, 201);
        const QByteArray before = get(*s, QStringLiteral("/dartas"), t).headers.value("etag");
        const qint64 admin = userId(*s, kAdminPhone, kAdminPassword);
        QCOMPARE(call(*s, "PUT", QStringLiteral("/users/%1").arg(admin), t, {{"name", "नयाँ नाम"}})
                     .status,
                 200);
        QCOMPARE(get(*s, QStringLiteral("/dartas?since=") + parseCursor(before).text(), t).status,
                 410);
        // No record was written, yet the list reads differently because it shows the creator's
        // name. A 304 here would leave the old name on the client's screen.
        const Answer whole = get(*s, QStringLiteral("/dartas"), t, {{"If-None-Match", before}});
        QCOMPARE(whole.status, 200);
        // The rename moves the epoch by one, and since the epoch is part of the cursor's text,
        // earlier tags and cursors stop matching without any record taking a new number.
        QCOMPARE(parseCursor(whole.headers.value("etag")).epoch, parseCursor(before).epoch + 1);
        QCOMPARE(whole.parsed()[0]["createdBy"]["name"].get<std::string>(), std::string("नयाँ नाम"));
    }

    // GET /changes answers at once when the database moved past `after`, is held
    // until another connection's write otherwise, and ends when the hold is over.
    void waitForChange_data() { addBackends(); }
    void waitForChange()
    {
        START_OR_SKIP(s);
        const QString t = signedIn(*s, kAdminPhone, kAdminPassword);
        const QString clerk = signedIn(*s, kClerkPhone, kClerkPassword);
        // Without a session the answer is 401, and with one any attempt to POST is 405.
        QCOMPARE(call(*s, "GET", QStringLiteral("/changes"), {}).status, 401);
        QCOMPARE(call(*s, "POST", QStringLiteral("/changes"), t).status, 405);

        // Without after there is nothing to wait for: the answer gives the cursors a client starts
        // from.
        Waiting first(*s, t, QString());
        QVERIFY(first.wait(kHoldMs));
        QCOMPARE(first.status(), 200);
        const json start = first.body();
        const Cursor at = parseCursor(QByteArray::fromStdString(str(start["cursor"])));
        // Nothing has been registered yet, so the database and the Darta register both stand at 0.
        QCOMPARE(at.number, 0);
        QCOMPARE(QString::fromStdString(str(start["dartas"])), at.text());

        // Held, then answered by the clerk's creation on a connection of its own.
        Waiting held(*s, t, at.text());
        // No answer within 300 ms shows that the request is being held, so the answer after the
        // creation can be put down to that write.
        QVERIFY(!held.wait(300));
        QCOMPARE(create(*s, clerk, {{"subject", "a"}}, "/chalanis").status, 201);
        QVERIFY(held.wait(kHoldMs));
        QCOMPARE(held.status(), 200);
        QVERIFY2(held.elapsed() < kHoldMs, qPrintable(QString::number(held.elapsed())));
        const json moved = held.body();
        const Cursor now = parseCursor(QByteArray::fromStdString(str(moved["cursor"])));
        QCOMPARE(now.number, 1);
        // The Chalani register made the latest change, so its cursor equals the database's, while
        // the Darta register's stays where it was. A client can tell from this which list to
        // fetch.
        JCOMPARE(moved["chalanis"], moved["cursor"]);
        JCOMPARE(moved["dartas"], start["dartas"]);
        const Answer chalanis = get(*s, QStringLiteral("/chalanis"), t);
        QCOMPARE(chalanis.headers.value("etag"),
                 '"' + QByteArray::fromStdString(str(moved["chalanis"])) + '"');

        // Behind already: at once.
        Waiting behind(*s, t, at.text());
        // The cursor names change 0 and the database is at 1, so there is already something to
        // report.
        QVERIFY(behind.wait(kHoldMs));
        JCOMPARE(behind.body()["cursor"], moved["cursor"]);

        // Nothing changes: answered when the hold ends, with the same cursors.
        Waiting quiet(*s, t, now.text());
        // Three times the hold gives a slow machine room to answer; the lower bound is checked
        // separately below.
        QVERIFY(quiet.wait(3 * kHoldMs));
        QCOMPARE(quiet.status(), 200);
        // The 100 ms allow for the hold being timed in another process than the elapsed time here.
        QVERIFY2(quiet.elapsed() >= kHoldMs - 100, qPrintable(QString::number(quiet.elapsed())));
        QCOMPARE(quiet.body().dump(), moved.dump());
    }

    // A client waits with one request at a time; requests of a client that went away
    // without a word are not kept beyond a few per session.
    void sessionHoldsFew()
    {
        ServerProcess s(
            {.users = {{kAdminPhone, kAdminName, kAdminPassword, QStringLiteral("4"), {}, true}}});
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QString t = signedIn(s, kAdminPhone, kAdminPassword);
        // A second session of the same user, to show that the limit counts for each session and
        // not for each user.
        const QString other = signedIn(s, kAdminPhone, kAdminPassword);
        const QString at =
            QString::fromStdString(str(get(s, QStringLiteral("/changes"), t).parsed()["cursor"]));
        // Held through pointers because a Waiting must not move: its lambda refers to the object's
        // own address.
        std::vector<std::unique_ptr<Waiting>> held;
        for (int i = 0; i < 8; ++i)
            held.push_back(std::make_unique<Waiting>(s, t, at));
        Waiting otherSession(s, other, at);
        // Waiting on the first one runs the event loop for all of them, so the other requests get
        // on their way too and any early answer is noticed by the count below.
        QVERIFY(!held[0]->wait(500));
        const auto answered = [&] {
            return std::count_if(held.begin(), held.end(), [](const auto &w) { return w->done(); });
        };
        QCOMPARE(answered(), 0);
        // The ninth: the oldest of the eight is answered (with the cursor unchanged).
        Waiting ninth(s, t, at);
        // At most 2 seconds after the 500 ms above, well before the 4 seconds of the hold are
        // over, so the one answer comes from the limit and not from a hold running out.
        QTRY_COMPARE_WITH_TIMEOUT(answered(), 1, kHoldMs / 2);
        // The requests travel on separate connections and may arrive in another order than they
        // were made, so the loop takes whichever was answered.
        for (const auto &w : held) {
            if (!w->done()) continue;
            QCOMPARE(w->status(), 200);
            QCOMPARE(QString::fromStdString(str(w->body()["cursor"])), at);
        }
        // The newest request of the session stays held, and the other session's request is not
        // counted against it.
        QVERIFY(!ninth.done() && !otherSession.done());
    }

    // A waiting request ends with 401 as soon as its session ends.
    void sessionEndsWait_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("how");
        for (const char *backend : {"sqlite", "postgresql"})
            for (const char *how : {"logout", "deactivated", "password reset"})
                QTest::addRow("%s, %s", backend, how)
                    << QString::fromLatin1(backend) << QString::fromLatin1(how);
    }
    void sessionEndsWait()
    {
        QFETCH(QString, how);
        START_OR_SKIP(s);
        const QString admin = signedIn(*s, kAdminPhone, kAdminPassword);
        const QString clerk = signedIn(*s, kClerkPhone, kClerkPassword);
        const qint64 clerkId = userId(*s, kClerkPhone, kClerkPassword);
        // Both waits start from this present cursor, so neither has a change to report and both
        // are held.
        const json at = get(*s, QStringLiteral("/changes"), clerk).parsed();
        const QString cursor = QString::fromStdString(at.value("cursor", std::string()));
        Waiting held(*s, clerk, cursor);
        Waiting other(*s, admin, cursor); // another user's wait goes on
        QVERIFY(!held.wait(300));
        Answer ended;
        // Exactly one of the three branches runs for a row. The logout uses the clerk's own token,
        // while the other two are done by the administrator to the clerk.
        if (how == QLatin1String("logout"))
            ended = call(*s, "POST", QStringLiteral("/auth/logout"), clerk);
        if (how == QLatin1String("deactivated"))
            ended = call(*s, "PUT", QStringLiteral("/users/%1").arg(clerkId), admin,
                         {{"disabled", true}});
        if (how == QLatin1String("password reset"))
            ended = call(*s, "POST", QStringLiteral("/users/%1/password").arg(clerkId), admin,
                         {{"password", "a new password 42"}});
        QVERIFY2(ended.status < 300, ended.body.constData());
        // Half the hold at most, so the answer comes from the end of the session and not from the
        // hold running out.
        QVERIFY(held.wait(kHoldMs / 2));
        QCOMPARE(held.status(), 401);
        // Deactivating a user or setting a password changes no record, so it must not wake those
        // who wait for changes either.
        QVERIFY(!other.done());
    }

    // A save names the version it started from; a record changed since is not saved over.
    void saveFromOlderVersion_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("ifMatch"); // "CURRENT": the record's version
        QTest::addColumn<int>("status");
        for (const char *backend : {"sqlite", "postgresql"}) {
            const QString b = QString::fromLatin1(backend);
            // The record stands at version 2 when these values are sent, so "1" is the older one,
            // with or without quotes. A missing header and * both save whatever the version, and
            // text that is no version is a bad request, not a conflict.
            QTest::addRow("%s, current version", backend) << b << QByteArray("CURRENT") << 200;
            QTest::addRow("%s, older version", backend) << b << QByteArray("\"1\"") << 412;
            QTest::addRow("%s, unquoted older", backend) << b << QByteArray("1") << 412;
            QTest::addRow("%s, no If-Match", backend) << b << QByteArray() << 200;
            QTest::addRow("%s, any version", backend) << b << QByteArray("*") << 200;
            QTest::addRow("%s, not a version", backend) << b << QByteArray("\"v2\"") << 400;
        }
    }
    void saveFromOlderVersion()
    {
        QFETCH(QByteArray, ifMatch);
        QFETCH(int, status);
        START_OR_SKIP(s);
        const QString t = signedIn(*s, kAdminPhone, kAdminPassword);
        const json created = create(*s, t, {{"subject", "a"}, {"remarks", "r"}}).parsed();
        const qint64 id = created.value("id", qint64(0));
        // Versions belong to a record and start at 1; they are counted apart from the change
        // numbers that the cursors use.
        QCOMPARE(created.value("version", qint64(0)), 1);
        // Another clerk's save moved it on to version 2.
        QCOMPARE(update(*s, t, id, {{"remarks", "theirs"}}).parsed().value("version", qint64(0)),
                 2);
        const json stored = get(*s, QStringLiteral("/dartas"), t).parsed()[0];
        // Replaces the placeholder in the row's fetched copy with the quoted version that the save
        // above produced.
        if (ifMatch == "CURRENT") ifMatch = "\"2\"";

        const Answer a = update(*s, t, id, {{"remarks", "mine"}}, ifMatch);
        QCOMPARE(a.status, status);
        const json after = get(*s, QStringLiteral("/dartas"), t).parsed()[0];
        if (status == 200) {
            QCOMPARE(a.parsed().value("version", qint64(0)), 3);
            QCOMPARE(after["remarks"].get<std::string>(), std::string("mine"));
            return;
        }
        // The whole record is compared, so a refused save may not have touched its version or any
        // other field either.
        QCOMPARE(after.dump(), stored.dump()); // nothing changed
        if (status == 412) {
            QVERIFY(!a.error().empty());
            // The 412 carries the record as it now stands, the same as the list shows it, so a
            // client can show the other save without another request.
            QCOMPARE(a.parsed()["record"].dump(), stored.dump());
        }
    }

    // An import's records take change numbers like any creation, and a waiting
    // request hears of the import, which another process wrote.
    void importTakesChangeNumbers_data() { addBackends(); }
    void importTakesChangeNumbers()
    {
        START_OR_SKIP(server);
        ServerProcess &s = *server;
        const QString t = signedIn(s, kAdminPhone, kAdminPassword);
        QCOMPARE(create(s, t, {{"subject", "before"}}).status, 201);
        const Cursor before = parseCursor(get(s, QStringLiteral("/dartas"), t).headers["etag"]);
        Waiting held(s, t, before.text());

        QTemporaryDir dir;
        QFile csv(dir.filePath(QStringLiteral("in.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(QStringLiteral("आर्थिक वर्ष,विषय\n2081/82,imported one\n2081/82,imported two\n")
                      .toUtf8());
        // Closing writes out what is still buffered; the import is a process of its own and reads
        // the file from disk.
        csv.close();
        // The import writes to the database while the server keeps running, so the server has to
        // learn of changes that did not pass through it.
        const auto r = s.run({"import", "--database", s.databasePath(), "--kind", "darta",
                              "--input", csv.fileName(), "--user", kAdminPhone});
        QVERIFY2(r.exitCode == 0, (r.err + r.out).constData());

        QVERIFY(held.wait(kHoldMs));
        QCOMPARE(held.status(), 200);
        // Two lines in the file make two changes: from 1 before the import to 3 after it.
        QCOMPARE(parseCursor(QByteArray::fromStdString(str(held.body()["dartas"]))).number,
                 before.number + 2);
        const Answer since = get(s, QStringLiteral("/dartas?since=") + before.text(), t);
        QCOMPARE(subjects(since.parsed()), (QStringList{"imported one", "imported two"}));
    }

    // A restored database is another database to its clients: their cursors go,
    // and the waiting ones hear so.
    void restoreMakesNewDatabase()
    {
        ServerProcess s(
            {.users = {{kAdminPhone, kAdminName, kAdminPassword, QStringLiteral("4"), {}, true}}});
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QString t = signedIn(s, kAdminPhone, kAdminPassword);
        QCOMPARE(create(s, t, {{"subject", "a"}}).status, 201);
        const QByteArray tag = get(s, QStringLiteral("/dartas"), t).headers.value("etag");
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("backup.sqlite"));
        // The backup is taken while the server runs, whereas the server is stopped before the
        // restore replaces its database.
        const auto b = s.run({"backup", "--database", s.databasePath(), "--output", backup});
        QVERIFY2(b.exitCode == 0, b.err.constData());
        s.stop();
        const auto r = s.run({"restore", "--database", s.databasePath(), "--input", backup});
        QVERIFY2(r.exitCode == 0, r.err.constData());

        ServerProcess again({.database = s.databasePath()});
        QVERIFY2(again.start(), qPrintable(again.errorString()));
        const QString t2 = signedIn(again, kAdminPhone, kAdminPassword);
        // The records are the same as before, but the tag names the old database, so it must not
        // give a 304.
        const Answer whole = get(again, QStringLiteral("/dartas"), t2, {{"If-None-Match", tag}});
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.parsed().size(), size_t(1));
        const Cursor old = parseCursor(tag), now = parseCursor(whole.headers.value("etag"));
        QVERIFY(now.id != old.id);
        // Only the id tells the two databases apart here. A check of the number alone would take
        // the old cursor for a current one.
        QCOMPARE(now.number, old.number); // the same records, under the new id
        QCOMPARE(get(again, QStringLiteral("/dartas?since=") + old.text(), t2).status, 410);
        // The numbers go on from where the backup's were.
        QCOMPARE(create(again, t2, {{"subject", "b"}}).status, 201);
        // The restored database stood at 1, so the next record takes 2; the numbers do not start
        // over with the new id.
        QCOMPARE(parseCursor(get(again, QStringLiteral("/dartas"), t2).headers["etag"]).number,
                 old.number + 1);
    }

    // A database from before change numbers: its records get theirs in the order they were
    // made, and the database an id of its own.
    void olderDatabaseMigrates_data() { addBackends(); }
    void olderDatabaseMigrates()
    {
        START_OR_SKIP(s);
        const QString t = signedIn(*s, kAdminPhone, kAdminPassword);
        // These take the changes 1, 2 and 3 and the Chalani takes 4, which is the order the
        // migration has to find again after the numbers are gone.
        for (const char *subject : {"a", "b", "c"})
            QCOMPARE(create(*s, t, {{"subject", subject}}).status, 201);
        QCOMPARE(create(*s, t, {{"subject", "x"}}, "/chalanis").status, 201);
        s->stop();
        {
            // Back to schema version 6, as that server left it.
            QSqlDatabase db = openDirect(s->databasePath(), QStringLiteral("older"));
            QSqlQuery q(db);
            // The order matters: SQLite refuses to drop a column that an index still uses, so the
            // index goes first. Setting the version back is what makes the next start migrate the
            // database.
            for (const char *sql : {"DROP TABLE database_state", "DROP INDEX records_changes",
                                    "ALTER TABLE records DROP COLUMN change_number",
                                    "UPDATE schema_version SET version = 6"})
                QVERIFY2(q.exec(QLatin1String(sql)), qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        ServerProcess again({.database = s->databasePath()});
        QVERIFY2(again.start(), qPrintable(again.errorString()));
        const QString t2 = signedIn(again, kAdminPhone, kAdminPassword);
        const Cursor dartas =
            parseCursor(get(again, QStringLiteral("/dartas"), t2).headers["etag"]);
        QCOMPARE(dartas.id.size(), 32);
        // The register's last record is the third of four, so its number is 3 although the
        // database stands at 4.
        QCOMPARE(dartas.number, 3);
        // Number 0 lies before every change, so going on from it lists the whole register in the
        // order of the change numbers.
        const Cursor zero{dartas.id, dartas.epoch, 0};
        QCOMPARE(subjects(get(again, QStringLiteral("/dartas?since=") + zero.text(), t2).parsed()),
                 (QStringList{"a", "b", "c"}));
        const json at = get(again, QStringLiteral("/changes"), t2).parsed();
        QCOMPARE(parseCursor(QByteArray::fromStdString(str(at["cursor"]))).number, 4);
        QCOMPARE(create(again, t2, {{"subject", "d"}}).status, 201);
        // The next write takes the number after the database's 4, not after the register's own 3.
        QCOMPARE(parseCursor(get(again, QStringLiteral("/dartas"), t2).headers["etag"]).number, 5);
    }

    // set-counter, the step after a PostgreSQL restore, starts the clients' cursors anew too.
    void setCounterMakesNewDatabase_data() { addBackends(); }
    void setCounterMakesNewDatabase()
    {
        START_OR_SKIP(s);
        const QString t = signedIn(*s, kAdminPhone, kAdminPassword);
        const json created = create(*s, t, {{"subject", "a"}}).parsed();
        const Cursor old = parseCursor(get(*s, QStringLiteral("/dartas"), t).headers["etag"]);
        // Runs as a process of its own beside the running server. The fiscal year comes from the
        // created record, so the test does not depend on today's date.
        const auto r = s->run(
            {"set-counter", "--database", s->databasePath(), "--kind", "darta", "--fiscal-year",
             QString::fromStdString(str(created["financialYear"])), "--next", "500"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // The server was not restarted, so it has to notice the new id in the database by itself.
        QCOMPARE(get(*s, QStringLiteral("/dartas?since=") + old.text(), t).status, 410);
        const Cursor now = parseCursor(get(*s, QStringLiteral("/dartas"), t).headers["etag"]);
        QVERIFY(now.id != old.id);
        // No record was changed, so the number stays and the new id alone makes the old cursor
        // unusable.
        QCOMPARE(now.number, old.number);
    }
};

// Runs without a GUI, but with the application object and event loop that the network replies
// need.
QTEST_GUILESS_MAIN(TestChanges)
#include "tst_changes.moc"
