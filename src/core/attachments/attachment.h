#pragma once
// Attachment references: the text of a record's `attachedFile`, either the
// full path of a file on the clerk's computer or an http(s) address. How a
// reference is named, classified and handed to the system's launcher.

#include "platform/launcher.h"

#include <QString>
#include <QUrl>

namespace attachments {

// The last piece after every "/" and "\" (a URL's query and fragment stay).
[[nodiscard]] QString fileName(const QString &reference);
// The file name a clerk reads: the last piece of a path, or of an address's
// path with its percent-encoding decoded ("पत्र.png", not "%E0%A4...").
[[nodiscard]] QString shownFileName(const QString &reference);
// An http or https address (scheme compared in lower case).
[[nodiscard]] bool isRemote(const QString &reference);
// The text after the last "." is one of the six image extensions (any case).
[[nodiscard]] bool isImage(const QString &reference);

// Whose path rules decide what a full local path is.
enum class PathRules { Windows, Unix };
#ifdef Q_OS_WIN
inline constexpr PathRules nativePathRules = PathRules::Windows;
#else
inline constexpr PathRules nativePathRules = PathRules::Unix;
#endif

// A full path of a file: on Windows one with a drive ("C:\...") or a share
// ("\\host\share\...", also in the "\\?\" long forms); on Unix one
// that begins with "/". Relative paths, file URIs and any other scheme
// ("calculator:", "ms-msdt:", "ftp://") are not: Windows would hand them
// to whatever program registered that scheme.
[[nodiscard]] bool isAbsoluteLocalPath(const QString &reference, PathRules rules = nativePathRules);

// A path that names another computer ("\\host\share", "//host/",
// "\\?\UNC\...", "file://host/...") or a device ("\\.\..."), with
// either kind of separator. Reading one makes Windows sign in to that host
// with the clerk's credentials, so nothing reads it unasked.
[[nodiscard]] bool isNetworkPath(const QString &reference);

// Where the viewer loads an image from by itself: the address for a
// remote reference, a file URI for a full local path that is not a network
// path, and nothing (an empty URL) for any other reference.
[[nodiscard]] QUrl imageSource(const QString &reference);

// What the launcher is given for a reference: the parsed address when
// remote, a file URI for a full local path (a share included: the clerk
// asked for it). Empty for any other reference, which is never opened.
[[nodiscard]] QUrl launchUrl(const QString &reference);

// Why a local reference must not be handed to the launcher (programs,
// scripts, shortcuts, launcher entries, files with an execute bit), or an
// empty text when it may be opened. References come from the server, where
// any clerk can set them, and opening a program would run it.
[[nodiscard]] QString launchRefusal(const QString &localPath);

// Opens the reference with the system's default application. False when it
// was refused (logged with the reason), names a local file that does not
// exist (some launchers report success for those), or the launcher failed.
[[nodiscard]] bool openExternal(Launcher &launcher, const QString &reference);

// The one failure notice of opening a file.
inline const QString openFailedMessage = QStringLiteral("फाइल खोल्न सकिएन");

} // namespace attachments
