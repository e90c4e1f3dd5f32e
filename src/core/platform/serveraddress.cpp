/*
 * Turns the configured text into a checked origin, or into an error message for the user.
 * fromSettings picks the source and parse tests it step by step, returning at the first failure;
 * the origin is filled in only after the last test, so a result with an error has an empty one.
 */
#include "serveraddress.h"

#include <QHostAddress>
#include <QSettings>

QString ServerAddress::text() const
{
    return origin.toString(QUrl::FullyEncoded);
}

bool ServerAddress::isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress addr;
    if (!addr.setAddress(host)) return false;
    return addr.isLoopback();
}

ServerAddress ServerAddress::parse(const QString &raw)
{
    ServerAddress r;
    QString value = raw.trimmed();
    if (value.isEmpty()) {
        r.error = QStringLiteral("No records server is configured. Set server/baseAddress in the "
                                 "settings or start with --server URL.");
        return r;
    }
    while (value.endsWith(u'/'))
        value.chop(1);
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http")) {
        r.error = QStringLiteral("The records server address \"%1\" is not a valid web address.")
                      .arg(raw.trimmed());
        return r;
    }
    if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        r.error = QStringLiteral("The records server address \"%1\" must be an origin only "
                                 "(scheme, host and port, no path).")
                      .arg(raw.trimmed());
        return r;
    }
    if (scheme == u"http" && !isLoopbackHost(url.host())) {
        r.error = QStringLiteral("The records server address \"%1\" must use https; plain http "
                                 "is accepted only for this computer (localhost).")
                      .arg(raw.trimmed());
        return r;
    }
    // Rebuilt from the tested parts alone; port() is -1 when none was given, which setPort takes
    // as no port.
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    origin.setPort(url.port());
    r.origin = origin;
    return r;
}

ServerAddress ServerAddress::fromSettings(const QString &override)
{
    if (!override.isEmpty()) return parse(override);
    QSettings settings(QStringLiteral("DartaChalani"), QStringLiteral("darta-chalani"));
    return parse(settings.value(QStringLiteral("server/baseAddress")).toString());
}
