#pragma once
// The files folder served read-only under /files/: no listing, no hidden
// files, nothing outside the folder (symbolic links included), a content type
// by file name.

#include "http/httpreply.h"

#include <QString>

class StaticFiles
{
public:
    // Empty: no files are served.
    void setRoot(const QString &dir);
    [[nodiscard]] bool enabled() const { return !m_root.isEmpty(); }
    // `encodedName`: the path after /files/, percent-encoded as it came.
    [[nodiscard]] HttpReply serve(const QString &encodedName, bool headOnly) const;

    [[nodiscard]] static QByteArray contentTypeOf(const QString &fileName);

private:
    QString m_root; // canonical
};
