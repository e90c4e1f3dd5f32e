/*
 * Turns a percent-encoded name into a reply that carries an open file, or into a 404. The root is
 * kept in canonical form, and serve() resolves the requested file the same way, so the two can be
 * compared as text after links have been followed. A refused name, a missing file and one that
 * cannot be opened get the same reply. Without a root nothing is served.
 */
#include "api/staticfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <memory>

void StaticFiles::setRoot(const QString &dir)
{
    // canonicalFilePath() is empty for a folder that does not exist, so a wrong path turns serving
    // off, as an empty one does.
    m_root = dir.isEmpty() ? QString() : QFileInfo(dir).canonicalFilePath();
}

QByteArray StaticFiles::contentTypeOf(const QString &fileName)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("pdf"), "application/pdf"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
        {QStringLiteral("csv"), "text/csv; charset=utf-8"},
        {QStringLiteral("json"), "application/json; charset=utf-8"},
        {QStringLiteral("doc"), "application/msword"},
        {QStringLiteral("docx"),
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {QStringLiteral("xlsx"),
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    // The last suffix decides, in lower case: "scan.PDF" gives application/pdf, an unlisted suffix
    // the generic binary type.
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

HttpReply StaticFiles::serve(const QString &encodedName, bool headOnly) const
{
    if (m_root.isEmpty()) return errorReply(404, "not found");
    // Decoded before the checks, so that "%2e%2e" is judged as "..".
    const QString name = QUrl::fromPercentEncoding(encodedName.toUtf8());
    // No way out of the folder, no hidden files, no listing.
    const QStringList parts = name.split(QLatin1Char('/'));
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)) ||
        std::any_of(parts.begin(), parts.end(),
                    [](const QString &p) { return p.isEmpty() || p.startsWith(QLatin1Char('.')); }))
        return errorReply(404, "not found");
    const QFileInfo info(QDir(m_root).filePath(name));
    const QString canonical = info.canonicalFilePath();
    // The added slash keeps a sibling out: with the root /srv/files, /srv/files2/a.txt does not
    // pass.
    if (canonical.isEmpty() || !canonical.startsWith(m_root + QLatin1Char('/')) ||
        !QFileInfo(canonical).isFile())
        return errorReply(404, "not found");
    auto file = std::make_shared<QFile>(canonical);
    if (!file->open(QIODevice::ReadOnly)) return errorReply(404, "not found");
    HttpReply r;
    r.file = std::move(file); // streamed by the connection as the client reads
    r.contentType = contentTypeOf(canonical);
    r.headOnly = headOnly;
    r.headers.append(std::pair<QByteArray, QByteArray>{"Content-Disposition", "inline"});
    return r;
}
