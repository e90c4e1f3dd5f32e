/*
 * Builds file names from record values by cleaning each part and then joining the parts.
 * letterFileName() tries its keys in turn, cleans each candidate and takes the first that still
 * has characters left, so a number made of dots alone falls through to the next key.
 */
#include "documents/filenames.h"

#include "protocol/recordmembers.h"

#include <QDir>

namespace documents {

QString cleanFileNameComponent(const QString &text, int maxLength)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    // Bidirectional controls are dropped: with them a name such as
    // "Darta_<U+202E>xcod.exe.docx" would be shown as if it were a program's.
    auto isBidiControl = [](char16_t u) {
        return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
               (u >= 0x2066 && u <= 0x2069);
    };
    for (const QChar ch : text) {
        if (isBidiControl(ch.unicode())) continue;
        out += (ch.unicode() < 0x20 || ch.unicode() == 0x7f || reserved.contains(ch)) ? QChar(u'_')
                                                                                      : ch;
    }
    auto edge = [](QChar c) { return c.isSpace() || c == u'.'; };
    qsizetype from = 0, to = out.size();
    while (from < to && edge(out[from]))
        ++from;
    while (to > from && edge(out[to - 1]))
        --to;
    out = out.mid(from, to - from);
    if (out.size() > maxLength) {
        out.truncate(maxLength);
        // Cutting by UTF-16 units can split a surrogate pair, and the half left at the end is
        // dropped. back() needs a character, so maxLength must be at least 1 when the text is not
        // empty.
        if (out.back().isHighSurrogate()) out.chop(1);
    }
    return out;
}

QString letterFileName(RegisterKind kind, const Record &record)
{
    QString number;
    for (const std::string_view key : {registerTraits(kind).numberKey, "id"}) {
        number = cleanFileNameComponent(records::textValue(record, key).value_or(QString()));
        if (!number.isEmpty()) break;
    }
    if (number.isEmpty()) number = QStringLiteral("record");
    QString year;
    for (const std::string_view key : protocol::kFiscalYearKeys) {
        // The slash is replaced before cleaning, which would otherwise turn 2081/82 into 2081_82
        // instead of 2081-82.
        year = cleanFileNameComponent(
            records::textValue(record, key).value_or(QString()).replace(u'/', u'-'));
        if (!year.isEmpty()) break;
    }
    const QString prefix =
        kind == RegisterKind::Darta ? QStringLiteral("Darta_") : QStringLiteral("Chalani_");
    return prefix + number + (year.isEmpty() ? QString() : u'_' + year) + QStringLiteral(".docx");
}

QString pathInFolder(const QString &folder, const QString &fileName)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(fileName));
}

} // namespace documents
