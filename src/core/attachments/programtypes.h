#pragma once
// The file types a desktop runs instead of showing: programs, installers,
// scripts, shortcuts, disk images, launcher and search entries. The one list
// of them, shared by everything that decides whether a file may be opened
// or accepted.

#include <QSet>
#include <QString>

namespace attachments {

// The extensions, in lower case and without the dot.
[[nodiscard]] const QSet<QString> &programExtensions();

// The extension of a file name as Windows resolves it (an alternate data
// stream ":stream" and trailing dots and blanks dropped, "a.exe. " is
// a.exe), in lower case, when it is on the list; otherwise an empty text.
[[nodiscard]] QString programExtensionOf(const QString &fileName);

} // namespace attachments
