// The route table in-process: which route a method and path reach with which
// pieces, the 404 and 405 (with Allow) it answers itself, whether the route
// needs a token, and routes of a feature turned off.
#include "api/routetable.h"

#include <QTest>

using M = HttpRequest::Method;

// Qt Test runs initTestCase first, then the other private slots in declaration order on this one
// object, so every test shares the table filled there. match runs once for each row of match_data.
class TestRouteTable : public QObject
{
    Q_OBJECT

    RouteTable m_table;
    // The upload routes read this through a lambda at the time they are asked, so flipping it
    // changes what the filled table offers without adding routes again.
    bool m_uploads = true;

    // A handler that only names its route: the test reads the name from the match.
    void add(const char *name, QList<M> methods, const char *pattern, Route::Access access,
             std::function<bool()> available = {})
    {
        // The initialiser goes by position, so its order has to follow the fields of Route. The
        // handler keeps only the pointer in name, which must outlive the table; the string
        // literals passed by initTestCase do.
        m_table.add(Route{std::move(methods), QString::fromLatin1(pattern), access,
                          [name](RouteCall call) {
                              HttpReply r;
                              r.body = name;
                              call.answer(r);
                          },
                          std::move(available)});
    }

    // The name the matched route answers with.
    static QByteArray nameOf(const Route &route)
    {
        HttpRequest request;
        QByteArray name;
        // The callback writes to a local by reference, so this works only with handlers that
        // answer before they return, as those made by add do. The params and the optional stay
        // empty because these handlers ignore the call's other fields.
        route.handler(RouteCall{request, {}, std::nullopt, [&](HttpReply r) { name = r.body; }});
        return name;
    }

private slots:
    void initTestCase()
    {
        constexpr Route::Access open = Route::Access::Open;
        constexpr Route::Access token = Route::Access::SignedIn;
        const auto uploads = [this] { return m_uploads; };
        // Routes added without a last argument carry an empty availability function; the /health
        // check in unavailableRoutes expects such a route to keep matching while uploads are off.
        add("files", {M::Get, M::Head}, "/files/*", open);
        add("health", {M::Get, M::Head}, "/health", open);
        add("read", {M::Get, M::Head}, "/attachments/{}/{}", open, uploads);
        add("announce", {M::Post}, "/attachments", token, uploads);
        add("complete", {M::Post}, "/attachments/{}/complete", token, uploads);
        add("login", {M::Post}, "/auth/login", open);
        add("list", {M::Get}, "/dartas", token);
        add("create", {M::Post}, "/dartas", token);
        add("update", {M::Put}, "/dartas/{}", token);
        add("history", {M::Get}, "/dartas/{}/history", token);
    }

    void match_data()
    {
        QTest::addColumn<M>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("route"); // empty: refused
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("needsToken");
        // Status and allow are compared only for refused rows, so matched rows carry 0 and an
        // empty value as fillers. In the same way, params and needsToken go unread when route is
        // empty.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("allow");

        QTest::newRow("literal") << M::Get << "/health" << QByteArray("health") << QStringList()
                                 << false << 0 << QByteArray();
        QTest::newRow("same path, other method") << M::Post << "/dartas" << QByteArray("create")
                                                 << QStringList() << true << 0 << QByteArray();
        // The percent escapes must come back undecoded, so decoding is left to whoever uses the
        // piece.
        QTest::newRow("piece as sent") << M::Put << "/dartas/%E0%A5%A7" << QByteArray("update")
                                       << QStringList{"%E0%A5%A7"} << true << 0 << QByteArray();
        QTest::newRow("deeper literal after a piece")
            << M::Get << "/dartas/7/history" << QByteArray("history") << QStringList{"7"} << true
            << 0 << QByteArray();
        QTest::newRow("rest of the path") << M::Head << "/files/a/b.pdf" << QByteArray("files")
                                          << QStringList{"a/b.pdf"} << false << 0 << QByteArray();
        // The star accepts an empty rest but still yields one piece, an empty string.
        // QStringList{""} has one element and so differs from QStringList().
        QTest::newRow("empty rest") << M::Get << "/files/" << QByteArray("files") << QStringList{""}
                                    << false << 0 << QByteArray();
        // The first route of the path that takes the method: reading an upload named
        // "complete" is a read, completing it a POST.
        QTest::newRow("overlap, read")
            << M::Get << "/attachments/t0k/complete" << QByteArray("read")
            << QStringList{"t0k", "complete"} << false << 0 << QByteArray();
        QTest::newRow("overlap, complete")
            << M::Post << "/attachments/id1/complete" << QByteArray("complete")
            << QStringList{"id1"} << true << 0 << QByteArray();

        QTest::newRow("unknown") << M::Get << "/records" << QByteArray() << QStringList() << false
                                 << 404 << QByteArray();
        QTest::newRow("root") << M::Get << "/" << QByteArray() << QStringList() << false << 404
                              << QByteArray();
        // Unlike the star, {} must not match an empty piece, so this is an unknown path and not a
        // PUT on "update".
        QTest::newRow("empty piece") << M::Put << "/dartas/" << QByteArray() << QStringList()
                                     << false << 404 << QByteArray();
        // Two pieces after the slash fit only "history", whose second must be that literal. As no
        // pattern fits, the answer is 404 and not 405.
        QTest::newRow("too deep") << M::Put << "/dartas/7/x" << QByteArray() << QStringList()
                                  << false << 404 << QByteArray();
        QTest::newRow("prefix without its slash")
            << M::Get << "/files" << QByteArray() << QStringList() << false << 404 << QByteArray();
        QTest::newRow("case matters")
            << M::Get << "/Health" << QByteArray() << QStringList() << false << 404 << QByteArray();

        QTest::newRow("wrong method") << M::Delete << "/dartas" << QByteArray() << QStringList()
                                      << false << 405 << QByteArray("GET, POST");
        QTest::newRow("wrong method on a piece")
            << M::Get << "/dartas/7" << QByteArray() << QStringList() << false << 405
            << QByteArray("PUT");
        // Both "read" and "complete" fit this path and neither takes PUT, so Allow joins GET and
        // HEAD from the first with POST from the second. The text is compared exactly, including
        // order and separator.
        QTest::newRow("allow of every route of the path")
            << M::Put << "/attachments/id1/complete" << QByteArray() << QStringList() << false
            << 405 << QByteArray("GET, HEAD, POST");
        QTest::newRow("unknown method") << M::Unknown << "/health" << QByteArray() << QStringList()
                                        << false << 405 << QByteArray("GET, HEAD");
    }
    void match()
    {
        QFETCH(M, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, route);
        QFETCH(QStringList, params);
        QFETCH(bool, needsToken);
        QFETCH(int, status);
        QFETCH(QByteArray, allow);

        const RouteTable::Match m = m_table.match(method, path);
        if (route.isEmpty()) {
            QVERIFY(!m.route);
            QCOMPARE(m.refusal.status, status);
            // This stays empty when the refusal has no Allow header, which is what the 404 rows
            // expect.
            QByteArray allowHeader;
            for (const auto &[name, value] : m.refusal.headers)
                if (name == "Allow") allowHeader = value;
            QCOMPARE(allowHeader, allow);
            QVERIFY(m.refusal.body.contains("\"error\""));
            // A refused row must stop here, since the checks below dereference m.route, which is
            // null for it.
            return;
        }
        QVERIFY(m.route);
        QCOMPARE(nameOf(*m.route), route);
        QCOMPARE(m.params, params);
        QCOMPARE(m.route->access == Route::Access::SignedIn, needsToken);
    }

    // A feature turned off has no routes: its paths are unknown, whatever the method.
    void unavailableRoutes()
    {
        m_uploads = false;
        // A match is folded to 0, so one number tells a reached route from a 404 or a 405.
        const auto status = [this](M method, const char *path) {
            const RouteTable::Match m = m_table.match(method, QString::fromLatin1(path));
            return m.route ? 0 : m.refusal.status;
        };
        QCOMPARE(status(M::Post, "/attachments"), 404);
        QCOMPARE(status(M::Get, "/attachments/t0k/scan.png"), 404);
        // With uploads on, this path would give 405, as its routes take GET, HEAD and POST but not
        // DELETE. Getting 404 shows that routes turned off do not count towards Allow either.
        QCOMPARE(status(M::Delete, "/attachments/id1/complete"), 404);
        QCOMPARE(status(M::Get, "/health"), 0);
        m_uploads = true;
        // The same table matches again at once, so availability is asked on each match and not
        // remembered from an earlier one.
        QCOMPARE(status(M::Post, "/attachments"), 0);
    }
};

// The table needs no window system, so a core application is enough. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRouteTable)
#include "tst_routetable.moc"
