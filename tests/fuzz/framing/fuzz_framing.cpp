// The request framing decision on arbitrary bytes: no crash, and a decision
// that more bytes cannot change (the connection decides on what has come so
// far, and must never see a request end elsewhere once the rest arrives).

#include "../fuzzcheck.h"
#include "http/httpframing.h"

#include <cstdint>

namespace {

bool sameFrame(const framing::Frame &a, const framing::Frame &b)
{
    return a.kind == b.kind && a.status == b.status && a.headerSize == b.headerSize &&
           a.contentLength == b.contentLength && a.method == b.method && a.target == b.target &&
           a.headers == b.headers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const framing::Frame f = framing::decide(bytes);
    using K = framing::Frame::Kind;
    // Whatever follows cannot change a decision made.
    const framing::Frame more = framing::decide(bytes + "\r\n\r\nGET / HTTP/1.1\r\n\r\n");
    if (f.kind != K::Incomplete) FUZZ_CHECK(sameFrame(f, more));
    if (f.kind == K::Incomplete) {
        FUZZ_CHECK(bytes.size() < framing::kMaxHeader);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') FUZZ_CHECK(i > 0 && bytes[i - 1] == '\r');
    }
    if (f.kind == K::Refused) FUZZ_CHECK(f.status == 400 || f.status == 411 || f.status == 431);
    if (f.kind != K::Request) return 0;

    // The block ends at its first empty line, within the limit, with CR LF lines only.
    const QByteArrayView block = QByteArrayView(bytes).first(f.headerSize);
    qsizetype leading = 0;
    while (QByteArrayView(bytes).sliced(leading).startsWith("\r\n"))
        leading += 2;
    FUZZ_CHECK(f.headerSize - leading <= framing::kMaxHeader + 1);
    FUZZ_CHECK(block.endsWith("\r\n\r\n"));
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (block[i] == '\n') FUZZ_CHECK(i > 0 && block[i - 1] == '\r');
        if (block[i] == '\r') FUZZ_CHECK(i + 1 < block.size() && block[i + 1] == '\n');
    }
    FUZZ_CHECK(!f.method.isEmpty() && !f.target.isEmpty());
    FUZZ_CHECK(f.contentLength >= 0);
    int lengths = 0;
    for (const auto &[name, value] : f.headers) {
        FUZZ_CHECK(!name.isEmpty() && !name.contains(' ') && !name.contains(':'));
        FUZZ_CHECK(name.compare("transfer-encoding", Qt::CaseInsensitive) != 0);
        lengths += name.compare("content-length", Qt::CaseInsensitive) == 0;
    }
    FUZZ_CHECK(lengths <= 1);
    FUZZ_CHECK(lengths == 1 || f.contentLength == 0);
    // The block alone frames the same, and any shorter prefix is not yet a request.
    FUZZ_CHECK(sameFrame(framing::decide(block), f));
    for (const qsizetype cut : {f.headerSize - 1, f.headerSize - 2, f.headerSize / 2})
        if (cut >= 0) FUZZ_CHECK(framing::decide(block.first(cut)).kind == K::Incomplete);
    return 0;
}
