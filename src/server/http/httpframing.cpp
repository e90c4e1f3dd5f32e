/*
 * Decides from the bytes received so far whether a request's header block is incomplete, refused
 * or whole, and how long its body is. decide first scans for the empty line while checking the
 * line endings, then splits the block into request line and fields, relying on that scan for each
 * CR LF. It keeps no state, so it can be called again once more bytes have come. requestLine is
 * the loose counterpart, used to log requests that are refused.
 */
#include "http/httpframing.h"

namespace framing {

namespace {

// The token characters of HTTP. Space and colon are not among them, nor is a byte above 0x7f.
bool isTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView s)
{
    if (s.isEmpty()) return false;
    for (char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// Takes off spaces and tabs alone, and returns a view into the same bytes.
QByteArrayView trimmed(QByteArrayView s)
{
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    while (!s.isEmpty() && (s.back() == ' ' || s.back() == '\t'))
        s.chop(1);
    return s;
}

Frame refused(int status, const char *reason)
{
    Frame f;
    f.kind = Frame::Kind::Refused;
    f.status = status;
    f.reason = reason;
    return f;
}

bool equalsNoCase(QByteArrayView a, const char *b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// Makes no demand on the input: without a line ending it returns everything, and for a leading
// empty line nothing.
QByteArrayView requestLine(QByteArrayView data)
{
    qsizetype end = 0;
    while (end < data.size() && data[end] != '\r' && data[end] != '\n')
        ++end;
    return data.first(end);
}

Frame decide(QByteArrayView data)
{
    // Empty lines before a request line are tolerated (RFC 9112, 2.2).
    qsizetype start = 0;
    while (start + 1 < data.size() && data[start] == '\r' && data[start + 1] == '\n')
        start += 2;
    const QByteArrayView block = data.sliced(start);
    const qsizetype limit = qMin(block.size(), kMaxHeader);
    // A line ending other than CR LF anywhere in the block refuses it, even before it is complete.
    qsizetype end = -1; // the CR of the empty line that ends the block
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < limit; ++i) {
        const char c = block[i];
        if (c == '\n') return refused(400, "header lines must end with CR LF");
        if (c == 0) return refused(400, "malformed request header");
        if (c != '\r') continue;
        if (i + 1 >= block.size()) break; // the LF may still come
        if (block[i + 1] != '\n') return refused(400, "header lines must end with CR LF");
        // A CR where a line starts is the empty line. In "GET / HTTP/1.1", "Host: a" and the empty
        // line, the CRs are at 14, 23 and 25; the last equals lineStart, so end is 25 and the
        // header size 27.
        if (i == lineStart) {
            end = i;
            break;
        }
        ++i;
        lineStart = i + 1;
    }
    if (end < 0) {
        // Measured on data, not block, so that leading empty lines use up the limit too.
        if (data.size() >= kMaxHeader) return refused(431, "request header too large");
        return {};
    }
    if (end == 0) return refused(400, "malformed request line");

    Frame f;
    f.kind = Frame::Kind::Request;
    f.headerSize = start + end + 2;
    qsizetype pos = 0;
    // To be called while pos < end: the scan above has made sure that a CR LF follows.
    const auto nextLine = [&] {
        const qsizetype eol = block.indexOf(QByteArrayView("\r\n"), pos);
        const QByteArrayView line = block.sliced(pos, eol - pos);
        pos = eol + 2;
        return line;
    };

    // METHOD SP target SP HTTP/1.x
    const QByteArrayView line = nextLine();
    const qsizetype sp1 = line.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : line.indexOf(' ', sp1 + 1);
    // For "GET / HTTP/1.1" the spaces are at 3 and 5. A missing part, two spaces in a row or a
    // third space is refused.
    if (sp1 <= 0 || sp2 <= sp1 + 1 || line.indexOf(' ', sp2 + 1) >= 0)
        return refused(400, "malformed request line");
    const QByteArrayView method = line.first(sp1);
    const QByteArrayView target = line.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = line.sliced(sp2 + 1);
    if (!isToken(method)) return refused(400, "malformed request line");
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as controls.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return refused(400, "malformed request line");
    if (version != QByteArrayView("HTTP/1.1") && version != QByteArrayView("HTTP/1.0"))
        return refused(400, "only HTTP/1.0 and HTTP/1.1 are served");
    f.method = method.toByteArray();
    f.target = target.toByteArray();
    f.minorVersion = version.back() - '0';

    int lengths = 0;
    bool transferEncoding = false;
    qint64 length = 0;
    while (pos < end) {
        const QByteArrayView field = nextLine();
        // field has at least one character, since the empty line lies at end, where the loop
        // stops.
        if (field.front() == ' ' || field.front() == '\t')
            return refused(400, "folded header lines are not taken");
        const qsizetype colon = field.indexOf(':');
        // The token test also refuses a space before the colon, as in "Host : a".
        if (colon <= 0 || !isToken(field.first(colon)))
            return refused(400, "malformed header line");
        const QByteArrayView name = field.first(colon);
        const QByteArrayView value = trimmed(field.sliced(colon + 1));
        if (equalsNoCase(name, "content-length")) {
            // A repeat is refused even when both values agree.
            if (++lengths > 1) return refused(400, "more than one Content-Length");
            // 18 digits at most fit a qint64, so the sum below cannot overflow.
            if (value.isEmpty() || value.size() > 18) return refused(400, "bad Content-Length");
            length = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return refused(400, "bad Content-Length");
                length = length * 10 + (c - '0');
            }
        } else if (equalsNoCase(name, "transfer-encoding")) {
            transferEncoding = true;
        }
        f.headers.append({name.toByteArray(), value.toByteArray()});
    }
    // Tested after the loop because the two headers may come in either order.
    if (transferEncoding && lengths > 0)
        return refused(400, "Content-Length and Transfer-Encoding together");
    if (transferEncoding) return refused(411, "send the body with a Content-Length, not chunked");
    // Without a Content-Length this is 0: the request has no body.
    f.contentLength = length;
    return f;
}

} // namespace framing
