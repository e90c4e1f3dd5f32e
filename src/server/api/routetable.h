#pragma once
// The records server's routes in one table: each route's methods, its path
// pattern, whether it needs a signed-in user, and its handler. The table alone
// answers a path no route has (404) and a method no route of the path takes
// (405 with Allow, every method the path's routes take); the server asks for
// the token of a route that needs one before its handler runs (401).
//
// A pattern is a path of segments: a literal segment matches itself, "{}"
// one non-empty segment (given to the handler as sent, percent-encoded), and
// a last "*" the rest of the path after its slash, which may be empty. When
// several routes have a path, the first in the table that takes the method
// serves it.

#include "common/secrets.h"
#include "http/gatedserver.h"
#include "http/httpreply.h"
#include "http/httprequest.h"
#include "storage/users.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// The signed-in user of a request and the token it came with.
struct SignedIn
{
    UserRow user; // id, name, department, isAdmin (no phone, no hash)
    secrets::TokenHash token;
};

// One request for a route's handler: the pattern's "{}" and "*" pieces in
// order, and for a route that needs one, the signed-in user. The handler
// answers through `answer`, now or once its work is done, exactly once.
struct RouteCall
{
    const HttpRequest &request;
    QStringList params;
    std::optional<SignedIn> me;
    gate::Answer answer;
};

using RouteHandler = std::function<void(RouteCall call)>;

struct Route
{
    enum class Access { Open, SignedIn };

    QList<HttpRequest::Method> methods; // in the order Allow names them
    QString pattern;
    Access access = Access::SignedIn;
    RouteHandler handler;
    // Whether the route is there (a feature turned on); empty: always.
    std::function<bool()> available;
};

class RouteTable
{
public:
    void add(Route route);

    struct Match
    {
        const Route *route = nullptr; // null: `refusal` is the answer
        QStringList params;
        HttpReply refusal; // 404, or 405 with Allow
    };
    [[nodiscard]] Match match(HttpRequest::Method method, QStringView path) const;

    // The method as a request line writes it ("GET").
    [[nodiscard]] static QByteArray methodName(HttpRequest::Method method);

private:
    struct Entry
    {
        Route route;
        QStringList segments;
    };
    [[nodiscard]] static bool matches(const Entry &entry, const QList<QStringView> &path,
                                      QStringList *params);
    QList<Entry> m_entries;
};
