/*
 * Finds the route for a method and path by comparing slash-separated segments. Adding a route
 * splits its pattern once; a lookup splits the path and tries the entries in the order they were
 * added, so the first that fits wins. A path that fits only under other methods collects those for
 * the 405's Allow header.
 */
#include "api/routetable.h"

void RouteTable::add(Route route)
{
    Entry e;
    e.segments = route.pattern.split(QLatin1Char('/'));
    // Moved only after the split, which still needs the pattern.
    e.route = std::move(route);
    m_entries.append(std::move(e));
}

bool RouteTable::matches(const Entry &entry, const QList<QStringView> &path, QStringList *params)
{
    const QStringList &pattern = entry.segments;
    const bool rest = !pattern.isEmpty() && pattern.last() == QLatin1String("*");
    const qsizetype fixed = rest ? pattern.size() - 1 : pattern.size();
    if (rest ? path.size() < pattern.size() : path.size() != pattern.size()) return false;
    params->clear();
    for (qsizetype i = 0; i < fixed; ++i) {
        if (pattern.at(i) == QLatin1String("{}")) {
            if (path.at(i).isEmpty()) return false;
            params->append(path.at(i).toString());
        } else if (pattern.at(i) != path.at(i)) {
            return false;
        }
    }
    if (rest) {
        QString tail;
        for (qsizetype i = fixed; i < path.size(); ++i) {
            if (i > fixed) tail += QLatin1Char('/');
            tail += path.at(i);
        }
        params->append(tail);
    }
    return true;
}

RouteTable::Match RouteTable::match(HttpRequest::Method method, QStringView path) const
{
    const QList<QStringView> segments = path.split(QLatin1Char('/'));
    Match m;
    QList<HttpRequest::Method> allowed;
    QStringList params;
    for (const Entry &e : m_entries) {
        // Checked at each lookup; a route that is switched off adds nothing to Allow either, so
        // its path can end in 404.
        if (e.route.available && !e.route.available()) continue;
        if (!matches(e, segments, &params)) continue;
        if (e.route.methods.contains(method)) {
            // Points into the table's own entry, so the match must not outlive it.
            m.route = &e.route;
            m.params = params;
            return m;
        }
        for (const HttpRequest::Method other : e.route.methods)
            if (!allowed.contains(other)) allowed.append(other);
    }
    if (allowed.isEmpty()) {
        m.refusal = errorReply(404, "not found");
        return m;
    }
    QByteArray allow;
    for (const HttpRequest::Method other : std::as_const(allowed)) {
        if (!allow.isEmpty()) allow += ", ";
        allow += methodName(other);
    }
    m.refusal = errorReply(405, "method not allowed");
    m.refusal.headers.append(std::pair<QByteArray, QByteArray>{"Allow", allow});
    return m;
}

QByteArray RouteTable::methodName(HttpRequest::Method method)
{
    using M = HttpRequest::Method;
    switch (method) {
    case M::Get:
        return "GET";
    case M::Head:
        return "HEAD";
    case M::Post:
        return "POST";
    case M::Put:
        return "PUT";
    case M::Delete:
        return "DELETE";
    case M::Patch:
        return "PATCH";
    case M::Options:
        return "OPTIONS";
    case M::Connect:
        return "CONNECT";
    case M::Trace:
        return "TRACE";
    case M::Unknown:
        break;
    }
    return {};
}
