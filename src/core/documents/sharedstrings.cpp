/*
 * Packs texts one after another into a single byte array, with m_starts noting where each begins.
 * append() writes a marker byte and then the text in the form the marker names, and at() reads the
 * marker to undo it. A text has no stored length: it ends where the next one starts.
 */
#include "documents/sharedstrings.h"

#include <cstring>

namespace documents {

namespace {

constexpr char kPacked = 'p';
constexpr char kWide = 'w';
constexpr char16_t kBlock = 0x0900; // Devanagari, U+0900 to U+097F

bool packable(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80 && (c.unicode() < kBlock || c.unicode() >= kBlock + 0x80))
            return false;
    return true;
}

} // namespace

void SharedStrings::reserve(qsizetype bytes, qsizetype count)
{
    m_bytes.reserve(bytes);
    m_starts.reserve(size_t(count));
}

qsizetype SharedStrings::packedSize(QStringView text)
{
    // Must match what append() writes, marker included, or reserve() gets the wrong total.
    return 1 + (packable(text) ? text.size() : 2 * text.size());
}

void SharedStrings::append(QStringView text)
{
    m_starts.push_back(m_bytes.size());
    if (packable(text)) {
        m_bytes.append(kPacked);
        // U+0915 is stored as 0x80 + 0x15 = 0x95, which at() turns back into 0x0900 + 0x15.
        for (const QChar c : text)
            m_bytes.append(char(c.unicode() < 0x80 ? c.unicode() : 0x80 + (c.unicode() - kBlock)));
    } else {
        m_bytes.append(kWide);
        m_bytes.append(reinterpret_cast<const char *>(text.utf16()), 2 * text.size());
    }
}

QString SharedStrings::at(qsizetype index) const
{
    if (index < 0 || index >= size()) return {};
    const qsizetype start = m_starts[size_t(index)] + 1;
    const qsizetype end = index + 1 < size() ? m_starts[size_t(index) + 1] : m_bytes.size();
    const char *bytes = m_bytes.constData() + start;
    if (m_bytes.at(start - 1) == kWide) {
        QString text((end - start) / 2, Qt::Uninitialized);
        // Copied bytewise, since the units may begin at an odd offset.
        std::memcpy(text.data(), bytes, size_t(text.size()) * 2);
        return text;
    }
    QString text(end - start, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto b = uchar(bytes[i]);
        out[i] = QChar(b < 0x80 ? char16_t(b) : char16_t(kBlock + (b - 0x80)));
    }
    return text;
}

} // namespace documents
