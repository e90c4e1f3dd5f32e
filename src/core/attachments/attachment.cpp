#include "attachment.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcAttachments, "dc.attachments")

namespace attachments {

namespace {

// Extensions Windows (or a desktop on Linux and macOS) runs instead of
// showing: programs, installers, scripts, shortcuts, registry and control
// panel files, launcher entries.
const QSet<QString> &launchedExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("exe"),         QStringLiteral("com"),       QStringLiteral("bat"),
        QStringLiteral("cmd"),         QStringLiteral("msi"),       QStringLiteral("msp"),
        QStringLiteral("scr"),         QStringLiteral("lnk"),       QStringLiteral("pif"),
        QStringLiteral("ps1"),         QStringLiteral("psm1"),      QStringLiteral("vbs"),
        QStringLiteral("vbe"),         QStringLiteral("js"),        QStringLiteral("jse"),
        QStringLiteral("wsf"),         QStringLiteral("wsh"),       QStringLiteral("hta"),
        QStringLiteral("jar"),         QStringLiteral("cpl"),       QStringLiteral("msc"),
        QStringLiteral("reg"),         QStringLiteral("scf"),       QStringLiteral("url"),
        QStringLiteral("application"), QStringLiteral("appref-ms"), QStringLiteral("desktop"),
        QStringLiteral("sh"),          QStringLiteral("command"),   QStringLiteral("app"),
        QStringLiteral("appimage"),
    };
    return set;
}

// The name as Windows resolves it: an alternate data stream (":stream")
// dropped, trailing dots and blanks dropped ("a.exe. " is a.exe).
QString effectiveName(QString name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) name.truncate(colon);
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))))
        name.chop(1);
    return name;
}

QString launchedExtensionOf(const QString &name)
{
    const QString effective = effectiveName(name);
    const qsizetype dot = effective.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    const QString ext = effective.mid(dot + 1).toLower();
    return launchedExtensions().contains(ext) ? ext : QString();
}

} // namespace

QString _fileName(const QString &reference)
{
    const qsizetype slash = reference.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = reference.lastIndexOf(QLatin1Char('\\'));
    return reference.mid(std::max(slash, backslash) + 1);
}

bool _isRemote(const QString &reference)
{
    const QUrl url(reference, QUrl::TolerantMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool _isImage(const QString &reference)
{
    const qsizetype dot = reference.lastIndexOf(QLatin1Char('.'));
    const QString ext = (dot < 0 ? reference : reference.mid(dot + 1)).toLower();
    static const QSet<QString> images{QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                      QStringLiteral("png"),  QStringLiteral("gif"),
                                      QStringLiteral("webp"), QStringLiteral("bmp")};
    return images.contains(ext);
}

static QUrl localFileUrl(const QString &path)
{
    if (path.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(path));
}

QUrl imageSource(const QString &reference)
{
    return _isRemote(reference) ? QUrl(reference, QUrl::TolerantMode) : localFileUrl(reference);
}

QUrl launchUrl(const QString &reference)
{
    return imageSource(reference);
}

QString launchRefusal(const QString &localPath)
{
    const QString path = QDir::fromNativeSeparators(localPath);
    if (const QString ext = launchedExtensionOf(_fileName(localPath)); !ext.isEmpty())
        return QStringLiteral("a program or script (.%1)").arg(ext);

    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile()) {
        // A link is judged by what it points to.
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty() && target != path) {
            if (const QString ext = launchedExtensionOf(QFileInfo(target).fileName());
                !ext.isEmpty())
                return QStringLiteral("a link to a program or script (.%1)").arg(ext);
        }
#ifndef Q_OS_WIN
        if (info.isFile() && info.isExecutable()) return QStringLiteral("an executable file");
#endif
    }
    return {};
}

bool openExternal(Launcher &launcher, const QString &reference)
{
    if (_isRemote(reference)) {
        const QUrl url(reference, QUrl::TolerantMode);
        return launcher.openUrl(url);
    }
    const QUrl url = localFileUrl(reference);
    if (!url.isValid() || url.isEmpty()) {
        qCWarning(lcAttachments) << "not opening" << reference << "- not a file path";
        return false;
    }
    if (const QString why = launchRefusal(reference); !why.isEmpty()) {
        qCWarning(lcAttachments).noquote()
            << "not opening" << reference << "- it is" << why << "and would be run";
        return false;
    }
    return launcher.openUrl(url);
}

} // namespace attachments
