/*
 * Reads a certificate file and a key file and yields either a TLS configuration ready for use or
 * one line of text saying why not. The key is parsed twice, by Qt for the configuration and by
 * OpenSSL for the checks Qt has no call for. Unreadable or unparsable input ends the load at once,
 * while failed checks on parsed input are gathered and reported together.
 */
#include "http/tlsidentity.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// One deleter with an overload for each OpenSSL type, so that every return path of load frees what
// it holds.
struct Free
{
    void operator()(BIO *b) const { BIO_free(b); }
    void operator()(X509 *x) const { X509_free(x); }
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
template <typename T> using Owned = std::unique_ptr<T, Free>;

// An encrypted key is refused rather than asked a passphrase for on a terminal.
int noPassphrase(char *, int, int, void *)
{
    return 0;
}

bool readFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    *bytes = f.readAll();
    return true;
}

// The names a certificate is valid for, for telling an operator what it holds.
QString namesOf(const QSslCertificate &cert)
{
    QStringList names;
    const auto alt = cert.subjectAlternativeNames();
    for (auto it = alt.cbegin(); it != alt.cend(); ++it)
        names << (it.key() == QSsl::DnsEntry ? QStringLiteral("DNS:") : QStringLiteral("IP:")) +
                     it.value();
    // The common name is listed only when there are no alternative names.
    if (names.isEmpty())
        for (const QString &cn : cert.subjectInfo(QSslCertificate::CommonName))
            names << QStringLiteral("CN=") + cn;
    return names.isEmpty() ? QStringLiteral("no names") : names.join(QStringLiteral(", "));
}

} // namespace

QString TlsIdentity::dateText(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

TlsIdentity TlsIdentity::load(const QString &certFile, const QString &keyFile, const QString &host,
                              const QDateTime &now)
{
    TlsIdentity id;
    QByteArray certPem, keyPem;
    // The second file is not read when the first fails, so the error names the first one.
    if (!readFile(certFile, &certPem, &id.error) || !readFile(keyFile, &keyPem, &id.error))
        return id;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certPem, QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        id.error = QStringLiteral("%1 holds no PEM certificate").arg(certFile);
        return id;
    }
    // QSslKey must be told the algorithm, so EC is tried first and RSA only when that gives a null
    // key.
    QSslKey key(keyPem, QSsl::Ec);
    if (key.isNull()) key = QSslKey(keyPem, QSsl::Rsa);
    if (key.isNull()) {
        id.error =
            QStringLiteral("%1 holds no unencrypted PEM private key (EC or RSA)").arg(keyFile);
        return id;
    }
    const QSslCertificate &leaf = chain.first();
    id.notBefore = leaf.effectiveDate().toUTC();
    id.notAfter = leaf.expiryDate().toUTC();

    const QByteArray der = leaf.toDer();
    // d2i_X509 moves the pointer it is given past the bytes it parsed, hence a separate variable.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    const Owned<X509> x509(d2i_X509(nullptr, &p, long(der.size())));
    // The BIO reads keyPem in place without copying it, so keyPem must outlive it.
    const Owned<BIO> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    const Owned<EVP_PKEY> pkey(
        keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, noPassphrase, nullptr) : nullptr);
    if (!x509 || !pkey) {
        id.error = QStringLiteral("cannot read the certificate %1 or the key %2 with OpenSSL")
                       .arg(certFile, keyFile);
        return id;
    }

    QStringList problems;
    if (X509_check_private_key(x509.get(), pkey.get()) != 1)
        problems << QStringLiteral("the key %1 does not belong to the certificate %2 (the first "
                                   "certificate of the file must be the server's own)")
                        .arg(keyFile, certFile);
    const QString validity = QStringLiteral("valid from %1 until %2; this server's clock says %3")
                                 .arg(dateText(id.notBefore), dateText(id.notAfter), dateText(now));
    // Both ends count as valid: a clock equal to notBefore or notAfter passes.
    if (now < id.notBefore)
        problems
            << QStringLiteral("the certificate %1 is not valid yet (%2)").arg(certFile, validity);
    else if (now > id.notAfter)
        problems << QStringLiteral("the certificate %1 has expired (%2)").arg(certFile, validity);
    if (!host.isEmpty()) {
        const QByteArray name = host.toUtf8();
        QHostAddress address;
        // setAddress both decides whether the host is an address and parses it. An address is
        // compared with the certificate's IP entries, a name with its DNS entries. Both OpenSSL
        // calls return negative values on errors, so only exactly 1 is a match.
        const bool matches =
            address.setAddress(host)
                ? X509_check_ip_asc(x509.get(), address.toString().toLatin1().constData(), 0) == 1
                : X509_check_host(x509.get(), name.constData(), size_t(name.size()), 0, nullptr) ==
                      1;
        if (!matches)
            problems << QStringLiteral("the certificate %1 is not valid for %2, the host of "
                                       "--public-url (it names %3)")
                            .arg(certFile, host, namesOf(leaf));
    }
    // An expired certificate that also lacks the host gives both messages, joined by "; ", so one
    // attempt shows everything to correct.
    if (!problems.isEmpty()) {
        id.error = problems.join(QStringLiteral("; "));
        return id;
    }

    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for a certificate of their own.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Set last: after a failure the configuration stays default-constructed, though the dates may
    // already be filled, so callers go by ok().
    id.configuration = conf;
    return id;
}
