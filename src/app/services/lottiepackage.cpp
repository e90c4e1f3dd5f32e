/*
 * Turns a change of path into a plain JSON file on disk, in one synchronous run. The container is
 * opened, candidate entries are gathered, the first that parses as an animation is taken, and its
 * bytes are written to a temporary directory whose file URL is published. Failure travels back as
 * an empty byte array plus a text in `error`, which must not be null. loaded() follows success and
 * failure alike, so listeners tell them apart by the URL and the error text.
 */
#include "lottiepackage.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

constexpr qint64 kMaxEntryBytes = 32 * 1024 * 1024; // an animation is a few kB to a few MB

bool readEntry(QuaZip &zip, const QString &name, QByteArray *out)
{
    if (!zip.setCurrentFile(name)) return false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The size declared in the archive is checked before any data is unpacked. Reading one byte
    // past the limit then exposes an entry that holds more than it declared.
    if (file.usize() > kMaxEntryBytes) return false;
    *out = file.read(kMaxEntryBytes + 1);
    file.close();
    return out->size() <= kMaxEntryBytes;
}

// An animation id names one entry under animations/; anything that could
// step outside that folder is refused.
bool safeId(const QString &id)
{
    return !id.isEmpty() && !id.contains(u'/') && !id.contains(u'\\') && !id.contains(u"..");
}

bool looksLikeAnimation(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    return err.error == QJsonParseError::NoError && doc.isObject() &&
           doc.object().value(u"layers").isArray();
}

} // namespace

LottiePackage::LottiePackage(QObject *parent) : QObject(parent) {}

// Defined here because the unique_ptr needs the complete QTemporaryDir type, which the header only
// forward-declares.
LottiePackage::~LottiePackage() = default;

void LottiePackage::setPath(const QString &path)
{
    if (path == m_path) return;
    m_path = path;
    emit pathChanged();
    load();
}

QByteArray LottiePackage::extract(QIODevice *device, QString *error)
{
    QuaZip zip(device);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("not a ZIP container");
        return {};
    }
    QStringList candidates;
    QByteArray manifest;
    // A manifest that is missing or does not parse adds no candidates, and the scan below still
    // runs.
    if (readEntry(zip, QStringLiteral("manifest.json"), &manifest)) {
        const QJsonArray list =
            QJsonDocument::fromJson(manifest).object().value(u"animations").toArray();
        for (const QJsonValue &a : list) {
            const QString id = a.toObject().value(u"id").toString();
            if (safeId(id)) candidates.append(QStringLiteral("animations/%1.json").arg(id));
        }
    }
    // Appended after the manifest's entries, so these are tried only when those fail. A name
    // listed twice is merely tried again.
    for (const QString &name : zip.getFileNameList()) {
        if (name.startsWith(u"animations/") && name.endsWith(u".json") && !name.contains(u".."))
            candidates.append(name);
    }
    for (const QString &name : std::as_const(candidates)) {
        QByteArray json;
        if (readEntry(zip, name, &json) && looksLikeAnimation(json)) return json;
    }
    *error = QStringLiteral("no valid animation in the container");
    return {};
}

QByteArray LottiePackage::extractFile(const QString &path, QString *error)
{
    QString local = path;
    // QFile knows resources by a leading colon: "qrc:/a.lottie" becomes ":/a.lottie".
    if (local.startsWith(u"qrc:")) local = local.mid(3);
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open: %1").arg(file.errorString());
        return {};
    }
    return extract(&file, error);
}

void LottiePackage::load()
{
    m_url.clear();
    m_error.clear();
    const QByteArray json = extractFile(m_path, &m_error);
    if (!json.isEmpty()) {
        // Replacing the pointer deletes the previous directory together with its extracted file.
        m_dir = std::make_unique<QTemporaryDir>();
        QFile out(m_dir->filePath(QStringLiteral("animation.json")));
        if (m_dir->isValid() && out.open(QIODevice::WriteOnly) && out.write(json) == json.size()) {
            // Closing flushes buffered bytes before loaded() lets a reader open the file.
            out.close();
            m_url = QUrl::fromLocalFile(out.fileName());
        } else {
            m_error = QStringLiteral("cannot write the extracted animation");
        }
    }
    if (!m_error.isEmpty()) qWarning().noquote() << "login animation" << m_path << ":" << m_error;
    emit loaded();
}
