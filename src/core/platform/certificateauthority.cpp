/*
 * Picks a PEM file and adds its certificates to the process-wide default TLS configuration. Each
 * check runs before that configuration changes, so a returned message means it was left as it was.
 */
#include "certificateauthority.h"

#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace certificateauthority {

QString fileFromSettings(const QString &override)
{
    if (!override.isEmpty()) return override;
    QSettings settings(QStringLiteral("DartaChalani"), QStringLiteral("darta-chalani"));
    // A setting of nothing but blanks counts as none; the override above is taken as given,
    // untrimmed.
    return settings.value(QStringLiteral("server/caFile")).toString().trimmed();
}

QString trustFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("The certificate authority file \"%1\" cannot be read: %2")
            .arg(path, f.errorString());
    const QList<QSslCertificate> certs = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
    if (certs.isEmpty())
        return QStringLiteral("The certificate authority file \"%1\" holds no PEM certificate.")
            .arg(path);
    for (const QSslCertificate &c : certs)
        if (c.isNull())
            return QStringLiteral("The certificate authority file \"%1\" holds a damaged "
                                  "certificate.")
                .arg(path);
    // This is a copy: the added certificates take effect only once it is set back.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(certs);
    QSslConfiguration::setDefaultConfiguration(conf);
    return {};
}

} // namespace certificateauthority
