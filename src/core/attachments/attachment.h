#pragma once
// Attachment references: the text of a record's `attachedFile`, either the
// full path of a file on the clerk's computer or an http(s) address. How a
// reference is named, classified and handed to the system's launcher.

#include "platform/launcher.h"

#include <QString>
#include <QUrl>

namespace attachments {

// The last piece after every "/" and "\" (a URL's query and fragment stay).
[[nodiscard]] QString _fileName(const QString &reference);
// An http or https address (scheme compared in lower case).
[[nodiscard]] bool _isRemote(const QString &reference);
// The text after the last "." is one of the six image extensions (any case).
[[nodiscard]] bool _isImage(const QString &reference);

// Where the viewer loads an image from: the address for a remote reference,
// a file URI of the local path otherwise.
[[nodiscard]] QUrl imageSource(const QString &reference);

// What the launcher is given for a reference: the parsed address when
// remote, otherwise a file URI of the local path by this platform's rules.
// Empty when the reference names nothing.
[[nodiscard]] QUrl launchUrl(const QString &reference);

// Why a local reference must not be handed to the launcher (programs,
// scripts, shortcuts, launcher entries, files with an execute bit), or an
// empty text when it may be opened. References come from the server, where
// any clerk can set them, and opening a program would run it.
[[nodiscard]] QString launchRefusal(const QString &localPath);

// Opens the reference with the system's default application. False when it
// was refused (logged with the reason) or the launcher failed.
[[nodiscard]] bool openExternal(Launcher &launcher, const QString &reference);

// The one failure notice of opening a file.
inline const QString openFailedMessage = QStringLiteral("फाइल खोल्न सकिएन");

} // namespace attachments
