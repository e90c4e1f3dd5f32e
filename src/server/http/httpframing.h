#pragma once
// The framing of one HTTP/1.1 request: where its header block ends, how long
// its body is, or why it is refused. The connection decides it here once,
// from the raw bytes, and parses the request from the same result, so that no
// two readers can disagree on where a request ends.
//
// Header lines end with CR LF only: a bare LF or CR, a folded line, a field
// name with white space before its colon, two Content-Length fields or
// Content-Length beside Transfer-Encoding are refused (400). A body sent with
// Transfer-Encoding alone has no size to check before it is buffered (411).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

namespace framing {

inline constexpr qsizetype kMaxHeader = 64 * 1024;

struct Frame
{
    enum class Kind { Incomplete, Request, Refused };
    Kind kind = Kind::Incomplete;
    int status = 0;           // Refused: 400, 411 or 431
    const char *reason = "";  // Refused: a short message for the answer
    qsizetype headerSize = 0; // Request: bytes up to and including the blank line
    qint64 contentLength = 0; // Request: body bytes that follow
    QByteArray method;        // as sent
    QByteArray target;        // as sent
    int minorVersion = 1;     // HTTP/1.x
    QList<std::pair<QByteArray, QByteArray>> headers; // names as sent, values trimmed
};

// Decides the framing of the request at the start of `data`. Incomplete while
// the header block may still be valid once more bytes come.
[[nodiscard]] Frame decide(QByteArrayView data);

// The request line of a header block, for a log line (up to the first CR or LF).
[[nodiscard]] QByteArrayView requestLine(QByteArrayView data);

} // namespace framing
