/*
 * Classifies attachment references by their text and decides which of them may be loaded or
 * launched. openExternal() handles web addresses first, then requires a full local path, asks
 * launchRefusal() about it, checks that the file exists, and only then calls the launcher.
 * imageSource() is stricter than launchUrl(), as it also turns network paths away. The classifying
 * functions read only the text; launchRefusal() and the existence check touch the file system.
 */
#include "attachment.h"
#include "programtypes.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcAttachments, "dc.attachments")

namespace attachments {

namespace {

// The reference with "/" for every separator, whatever the platform.
QString forwardSlashed(const QString &reference)
{
    QString s = reference;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

bool isDrivePath(QStringView s)
{
    // Expects forward slashes already. "C:/x" passes; "C:x", which is relative to the drive's
    // current folder, does not. isLetter() accepts letters of every script, so the limit of 128
    // narrows it to A to Z in either case.
    return s.size() >= 3 && s[0].isLetter() && s[0].unicode() < 128 && s[1] == QLatin1Char(':') &&
           s[2] == QLatin1Char('/');
}

// "//host/share/..." with a host and a share name.
bool isSharePath(QStringView s)
{
    if (!s.startsWith(u"//")) return false;
    const QStringView rest = s.mid(2);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // -1 means no separator after the host ("//host"), 0 means an empty host ("///share").
    if (slash <= 0) return false;
    const QStringView host = rest.first(slash);
    // "//./" and "//?/" begin device and long paths, so these two are not host names.
    if (host == u"." || host == u"?") return false;
    const QStringView share = rest.mid(slash + 1);
    return !share.isEmpty() && !share.startsWith(QLatin1Char('/'));
}

// The path without the "\\?\" long-path prefix ("\\?\C:\x" is C:\x,
// "\\?\UNC\host\share" is \\host\share), forward-slashed.
QString withoutLongPrefix(const QString &reference)
{
    QString s = forwardSlashed(reference);
    // "//?/UNC/" is 8 characters long: "//?/UNC/host/share" loses them and gets "//" back, giving
    // "//host/share".
    if (s.startsWith(QLatin1String("//?/UNC/"), Qt::CaseInsensitive))
        return QStringLiteral("//") + s.mid(8);
    // A long path to anything but a drive keeps its prefix, and isSharePath() then rejects it for
    // its "?" host.
    if (s.startsWith(QLatin1String("//?/")) && isDrivePath(QStringView(s).mid(4))) return s.mid(4);
    return s;
}

} // namespace

QString fileName(const QString &reference)
{
    const qsizetype slash = reference.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = reference.lastIndexOf(QLatin1Char('\\'));
    // A separator that is absent counts as -1, so a text with neither gives mid(0), the whole
    // text. "a/b\c" gives "c", and a trailing separator gives an empty name.
    return reference.mid(std::max(slash, backslash) + 1);
}

QString shownFileName(const QString &reference)
{
    if (!isRemote(reference)) return fileName(reference);
    const QString name = QUrl(reference).fileName(QUrl::FullyDecoded);
    return name.isEmpty() ? fileName(reference) : name;
}

bool isRemote(const QString &reference)
{
    const QUrl url(reference, QUrl::TolerantMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isImage(const QString &reference)
{
    const qsizetype dot = reference.lastIndexOf(QLatin1Char('.'));
    // Without a dot the whole text is compared, so "png" alone counts as an image. A query stays
    // attached: "a.png?x=1" yields "png?x=1" and does not count.
    const QString ext = (dot < 0 ? reference : reference.mid(dot + 1)).toLower();
    static const QSet<QString> images{QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                      QStringLiteral("png"),  QStringLiteral("gif"),
                                      QStringLiteral("webp"), QStringLiteral("bmp")};
    return images.contains(ext);
}

bool isAbsoluteLocalPath(const QString &reference, PathRules rules)
{
    if (rules == PathRules::Unix) return reference.startsWith(QLatin1Char('/'));
    const QString s = withoutLongPrefix(reference);
    return isDrivePath(s) || isSharePath(s);
}

bool isNetworkPath(const QString &reference)
{
    const QString s = forwardSlashed(reference);
    if (s.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(s, QUrl::TolerantMode);
        return !url.host().isEmpty() || url.path().startsWith(QLatin1String("//"));
    }
    // Two leading separators name a host, a device or a long path; only a
    // long path to a drive stays on this computer.
    return s.startsWith(QLatin1String("//")) && !isDrivePath(QStringView(withoutLongPrefix(s)));
}

static QUrl localFileUrl(const QString &reference)
{
    if (!isAbsoluteLocalPath(reference)) return {};
    // A backslash is a separator only on Windows; on Unix it may be part of a name.
    if (nativePathRules == PathRules::Unix) return QUrl::fromLocalFile(reference);
    // The long-path prefix must go first, so that fromLocalFile() sees an ordinary drive or share
    // path; "//host/share/a" becomes a file URL with that host.
    return QUrl::fromLocalFile(withoutLongPrefix(reference));
}

QUrl imageSource(const QString &reference)
{
    if (isRemote(reference)) return QUrl(reference, QUrl::TolerantMode);
    // Must come before localFileUrl(), which accepts shares as full local paths.
    if (isNetworkPath(reference)) return {};
    return localFileUrl(reference);
}

QUrl launchUrl(const QString &reference)
{
    return isRemote(reference) ? QUrl(reference, QUrl::TolerantMode) : localFileUrl(reference);
}

QString launchRefusal(const QString &localPath)
{
    const QString path = QDir::fromNativeSeparators(localPath);
    // The name is judged before the disk is read, so a program's extension is refused even if no
    // such file exists.
    if (const QString ext = programExtensionOf(fileName(localPath)); !ext.isEmpty())
        return QStringLiteral("a program or script (.%1)").arg(ext);

    const QFileInfo info(path);
    // isFile() follows links and is false for a broken one, so links are asked for separately. A
    // broken link has an empty canonical path and skips the target check.
    if (info.isSymLink() || info.isFile()) {
        // A link is judged by what it points to.
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty() && target != path) {
            if (const QString ext = programExtensionOf(QFileInfo(target).fileName());
                !ext.isEmpty())
                return QStringLiteral("a link to a program or script (.%1)").arg(ext);
        }
#ifndef Q_OS_WIN
        // A link to a folder also gets this far, and a folder's execute bit only means it may be
        // entered, so isFile() is asked again.
        if (info.isFile() && info.isExecutable()) return QStringLiteral("an executable file");
#endif
    }
    return {};
}

bool openExternal(Launcher &launcher, const QString &reference)
{
    if (isRemote(reference)) return launcher.openUrl(QUrl(reference, QUrl::TolerantMode));
    const QUrl url = localFileUrl(reference);
    if (!url.isValid() || url.isEmpty()) {
        qCWarning(lcAttachments) << "not opening" << reference
                                 << "- neither a full local path nor a web address";
        return false;
    }
    // Judges the path taken back out of the URL, the same one the launcher receives, rather than
    // the raw reference.
    if (const QString why = launchRefusal(url.toLocalFile()); !why.isEmpty()) {
        qCWarning(lcAttachments).noquote()
            << "not opening" << reference << "- it is" << why << "and would be run";
        return false;
    }
    if (!QFileInfo::exists(url.toLocalFile())) return false;
    return launcher.openUrl(url);
}

} // namespace attachments
