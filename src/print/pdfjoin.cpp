/*
 * Joins several PDF documents written by Cairo into one, without drawing anything again. parse()
 * finds a part's objects, page tree and pages from its cross-reference table; append() gives the
 * objects new numbers and copies them to the output; finish() adds one page tree, one catalogue
 * and a new table. m_pos, the bytes written so far, supplies each object's offset, and
 * m_offsets[k] belongs to object k + 1. Parts must be appended in page order, and finish() called
 * once after the last.
 */
#include "pdfjoin.h"

#include "printerror.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace print {

namespace {

[[noreturn]] void fail(const char *what)
{
    throw PrintError(
        QStringLiteral("cannot join the pages of the book: %1").arg(QLatin1String(what)));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c)
{
    // strchr also finds the terminating NUL, so '\0' counts as a delimiter too; isRegular() rules
    // it out either way.
    return std::strchr("()<>[]{}/%", c) != nullptr;
}

bool isRegular(char c)
{
    return !isSpace(c) && !isDelimiter(c);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the tokens of the few plain places a part is read at: the
// cross-reference table, the trailer, the catalogue and the page tree.
struct Cursor
{
    const char *p;
    const char *end;

    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }
    std::optional<qint64> number()
    {
        skipSpace();
        const char *start = p;
        qint64 value = 0;
        // Eighteen digits always fit a qint64. A nineteenth is left unread and, being a regular
        // character, makes the number fail below, as does the point in "12.5".
        while (p < end && isDigit(*p) && p - start < 18)
            value = value * 10 + (*p++ - '0');
        if (p == start || (p < end && isRegular(*p))) return std::nullopt;
        return value;
    }
    bool word(const char *w)
    {
        skipSpace();
        const size_t n = std::strlen(w);
        if (size_t(end - p) < n || std::memcmp(p, w, n) != 0) return false;
        // Takes whole tokens only: "n" does not match the start of "null". On failure p stays at
        // the token, so another word can be tried there.
        if (p + n < end && isRegular(p[n])) return false;
        p += n;
        return true;
    }
    // "N G R".
    std::optional<int> reference()
    {
        const auto number = this->number();
        const auto generation = this->number();
        if (!number || !generation || !word("R") || *number <= 0 || *number > INT_MAX)
            return std::nullopt;
        return int(*number);
    }
};

// Cursor just after `key` in `text` (a dictionary Cairo wrote: no strings
// or streams hold these keys).
std::optional<Cursor> after(QByteArrayView text, const char *key)
{
    const qsizetype at = text.indexOf(QByteArrayView(key));
    if (at < 0) return std::nullopt;
    return Cursor{text.data() + at + qsizetype(std::strlen(key)), text.data() + text.size()};
}

struct Part
{
    // A view, not a copy: the part's bytes must outlive this struct.
    QByteArrayView pdf;
    std::vector<std::pair<qint64, int>> objects; // (offset, number), by offset
    std::vector<qint64> ends;                    // where each of `objects` ends
    std::vector<int> at;                         // by number: the index in `objects`, or -1
    int root = 0, info = 0, pages = 0;
    std::vector<int> kids;

    [[nodiscard]] QByteArrayView body(int number) const
    {
        // Unknown, free and zero numbers give an empty text, so a reference that could not be read
        // (stored as 0) fails at the next search in it.
        if (number <= 0 || size_t(number) >= at.size() || at[size_t(number)] < 0) return {};
        const size_t i = size_t(at[size_t(number)]);
        return pdf.sliced(objects[i].first, ends[i] - objects[i].first);
    }
};

std::optional<Part> parse(QByteArrayView pdf)
{
    Part part;
    part.pdf = pdf;
    const qsizetype startxref = pdf.lastIndexOf(QByteArrayView("startxref"));
    if (startxref < 0 || !pdf.startsWith("%PDF-")) return std::nullopt;
    Cursor c{pdf.data() + startxref + 9, pdf.data() + pdf.size()};
    const auto xref = c.number();
    if (!xref || *xref <= 0 || *xref >= startxref) return std::nullopt;
    c = Cursor{pdf.data() + *xref, pdf.data() + startxref};
    // Only a plain table is read. A file that keeps a cross-reference stream here has no such word
    // and is refused.
    if (!c.word("xref")) return std::nullopt;
    const auto first = c.number(), count = c.number();
    // One section starting at object 0. The count is held to the size of the file before the
    // table: with the table at byte 800, at most 101 entries.
    if (!first || !count || *first != 0 || *count < 1 || *count > (*xref / 8) + 1)
        return std::nullopt;
    for (qint64 n = 0; n < *count; ++n) {
        const auto offset = c.number(), generation = c.number();
        if (!offset || !generation) return std::nullopt;
        if (c.word("n")) {
            if (n == 0 || *offset <= 0 || *offset >= *xref) return std::nullopt;
            part.objects.emplace_back(*offset, int(n));
        } else if (!c.word("f")) {
            return std::nullopt;
        }
    }
    if (!c.word("trailer")) return std::nullopt;
    const QByteArrayView trailer(c.p, c.end - c.p);
    auto root = after(trailer, "/Root");
    auto info = after(trailer, "/Info");
    if (!root) return std::nullopt;
    part.root = root->reference().value_or(0);
    if (info) part.info = info->reference().value_or(0);

    // The table goes by number, not by place, and gives no lengths, so an object is taken to end
    // where the next one in the file starts. With object 1 at 300, object 2 at 15 and the table at
    // 500, object 2 is [15, 300) and object 1 is [300, 500).
    std::sort(part.objects.begin(), part.objects.end());
    part.at.assign(size_t(*count), -1);
    for (size_t i = 0; i < part.objects.size(); ++i) {
        part.ends.push_back(i + 1 < part.objects.size() ? part.objects[i + 1].first : *xref);
        part.at[size_t(part.objects[i].second)] = int(i);
    }
    auto pages = after(part.body(part.root), "/Pages");
    if (!pages) return std::nullopt;
    part.pages = pages->reference().value_or(0);
    const QByteArrayView tree = part.body(part.pages);
    auto kids = after(tree, "/Kids");
    if (!kids || !kids->word("[")) return std::nullopt;
    while (!kids->word("]")) {
        const auto kid = kids->reference();
        if (!kid) return std::nullopt;
        // One flat tree: every kid is a page.
        const QByteArrayView page = part.body(*kid);
        // A nested tree node is refused because append() replaces only the top one.
        if (page.isEmpty() || page.contains(QByteArrayView("/Type /Pages"))) return std::nullopt;
        part.kids.push_back(*kid);
    }
    return part;
}

// An object's text after "N G obj" with its references renumbered; a
// stream's bytes are copied as they are.
template <typename Map> QByteArray renumbered(QByteArrayView text, const Map &map)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    const char *p = text.data(), *end = p + text.size();
    // Comments and strings are copied whole, so that something like "5 0 R" inside them is not
    // taken for a reference.
    while (p < end) {
        const char c = *p;
        if (c == '%') { // a comment, to the end of its line
            const char *q = p;
            while (q < end && *q != '\n' && *q != '\r')
                ++q;
            out.append(p, q - p);
            p = q;
        } else if (c == '(') { // a string, with nested brackets and escapes
            const char *q = p + 1;
            for (int depth = 1; q < end && depth > 0; ++q) {
                if (*q == '\\')
                    ++q;
                else if (*q == '(')
                    ++depth;
                else if (*q == ')')
                    --depth;
            }
            // A backslash as the last character carries q past the end.
            q = std::min(q, end);
            out.append(p, q - p);
            p = q;
        } else if (c == '<' && p + 1 < end && p[1] == '<') { // a dictionary begins
            out += "<<";
            p += 2;
        } else if (c == '<') { // a hexadecimal string
            const char *q = std::find(p, end, '>');
            q = std::min(q + 1, end);
            out.append(p, q - p);
            p = q;
        } else if (isDigit(c)) {
            Cursor cur{p, end};
            const char *start = p;
            // With 12 mapped to 7, "12 0 R" becomes "7 0 R". Otherwise just one token is copied,
            // so that in "5 0 6 0 R" the reference starting at 6 is still found.
            if (const auto number = cur.reference()) {
                out += QByteArray::number(map(*number)) + " 0 R";
                p = cur.p;
            } else {
                while (p < end && isRegular(*p))
                    ++p;
                out.append(start, p - start);
            }
        } else if (isRegular(c)) { // a keyword, or the rest of a name
            const char *q = p;
            while (q < end && isRegular(*q))
                ++q;
            const QByteArrayView word(p, q - p);
            out.append(p, q - p);
            p = q;
            // Stream data may hold any bytes, including ones that look like references. Copied
            // unchanged, it also keeps the length its dictionary gives.
            if (word == "stream") { // the stream's bytes, endstream and endobj
                out.append(p, end - p);
                break;
            }
        } else {
            out += c;
            ++p;
        }
    }
    return out;
}

} // namespace

bool PdfJoiner::canJoin(const QByteArray &pdf)
{
    // Checks the structure only; append() can still throw on a reference that leads nowhere.
    return parse(pdf).has_value();
}

void PdfJoiner::write(const QByteArray &bytes)
{
    if (m_out.write(bytes) != bytes.size())
        throw PrintError(QStringLiteral("cannot write the book: %1").arg(m_out.errorString()));
    // Must match the bytes in the output exactly, as every offset in the final table comes from
    // it.
    m_pos += bytes.size();
}

void PdfJoiner::append(const QByteArray &pdf)
{
    const std::optional<Part> part = parse(pdf);
    if (!part || part->objects.empty()) fail("a part is not in the form Cairo writes");
    const bool first = m_pos == 0;
    if (first) write(pdf.first(part->objects.front().first)); // "%PDF-1.5" and its binary line

    // New numbers: the page tree becomes the joined one (1); the part's
    // catalogue goes, and so does its document information unless first.
    std::vector<int> numbers(part->at.size(), 0);
    // All numbers are given out before anything is written, since an object may refer to a later
    // one. If the first part has pages 1, others 2 to 4, information 5 and catalogue 6, in file
    // order, then 2 to 5 become 3 to 6; in a second part of the same form 2 to 4 become 7 to 9.
    for (const auto &[offset, n] : part->objects)
        if (n != part->root && n != part->pages && (first || n != part->info)) {
            m_offsets.push_back(0);
            numbers[size_t(n)] = int(m_offsets.size());
        }
    // The pages name their tree as parent, so those references must lead to the joined one. The
    // catalogue keeps 0, and a reference to it fails in map.
    if (size_t(part->pages) < numbers.size()) numbers[size_t(part->pages)] = 1;
    const auto map = [&](int n) {
        if (n <= 0 || size_t(n) >= numbers.size() || numbers[size_t(n)] == 0)
            fail("a reference to an object that is not there");
        return numbers[size_t(n)];
    };
    for (size_t i = 0; i < part->objects.size(); ++i) {
        const auto &[offset, n] = part->objects[i];
        if (n == part->root || n == part->pages || (!first && n == part->info)) continue;
        const QByteArrayView object(pdf.constData() + offset, part->ends[i] - offset);
        const qsizetype obj = object.indexOf(QByteArrayView("obj"));
        // The object must open with its own number, which shows that the table's offset really
        // points at it.
        if (obj < 0 || !object.startsWith(QByteArray::number(n) + ' ')) fail("a damaged object");
        // Recorded before write() moves m_pos on.
        m_offsets[size_t(numbers[size_t(n)] - 1)] = m_pos;
        write(QByteArray::number(numbers[size_t(n)]) + " 0 obj" +
              renumbered(object.sliced(obj + 3), map));
    }
    if (first && part->info) m_info = numbers[size_t(part->info)];
    for (int kid : part->kids)
        m_kids.push_back(map(kid));
}

void PdfJoiner::finish()
{
    if (m_pos == 0) fail("no pages");
    // Objects 1 and 2 are written last, as the list of pages is complete only now; append()
    // numbers its objects from 3 so that these stay free.
    m_offsets[0] = m_pos;
    QByteArray tree = "1 0 obj\n<< /Type /Pages\n   /Kids [";
    for (int kid : m_kids)
        tree += ' ' + QByteArray::number(kid) + " 0 R";
    tree += " ]\n   /Count " + QByteArray::number(m_kids.size()) + "\n>>\nendobj\n";
    write(tree);
    m_offsets[1] = m_pos;
    write("2 0 obj\n<< /Type /Catalog\n   /Pages 1 0 R\n>>\nendobj\n");
    const qint64 xref = m_pos;
    // One more than the objects written, for entry 0, the head of the free list.
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(m_offsets.size() + 1)) +
                       "\n0000000000 65535 f \n";
    for (qint64 offset : m_offsets)
        table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    table += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_offsets.size() + 1)) +
             "\n   /Root 2 0 R\n";
    // Zero means the first part had no document information, and the line is left out.
    if (m_info) table += "   /Info " + QByteArray::number(m_info) + " 0 R\n";
    table += ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    write(table);
}

} // namespace print
