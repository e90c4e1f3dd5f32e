#include "records/searchquery.h"

#include <array>

namespace records {

namespace {

// Latin spellings of the Devanagari block (U+0900 to U+097F), as a clerk
// would type them. kSep: a separator; "": a mark that adds nothing.
constexpr int kBlock = 0x80;
// Recognised by its address, not its content (see the comparison in Folder::devanagari), so table
// entries must point to this very array.
constexpr char kSep[] = "\x01";

constexpr std::array<const char *, kBlock> devanagariSpellings()
{
    std::array<const char *, kBlock> t{};
    for (auto &s : t)
        s = "";
    const char *const letters[] = {
        // U+0904 to U+0914: independent vowels
        "a", "a", "a", "i", "i", "u", "u", "ri", "li", "e", "e", "e", "ai", "o", "o", "o", "au",
        // U+0915 to U+0939: consonants
        "k", "kh", "g", "gh", "ng", "ch", "chh", "j", "jh", "n", "t", "th", "d", "dh", "n", "t",
        "th", "d", "dh", "n", "n", "p", "ph", "b", "bh", "m", "y", "r", "r", "l", "l", "l", "w",
        "sh", "sh", "s", "h"};
    int c = 0x04;
    for (const char *s : letters)
        t[size_t(c++)] = s;
    t[0x01] = t[0x02] = "n";     // chandrabindu, anusvara
    const char *const signs[] = {// U+093E to U+094C: vowel signs
                                 "a", "i", "i",  "u", "u", "ri", "ri", "e",
                                 "e", "e", "ai", "o", "o", "o",  "au"};
    c = 0x3E;
    for (const char *s : signs)
        t[size_t(c++)] = s;
    t[0x50] = "om";
    const char *const nukta[] = {"k", "kh", "g", "j", "d", "dh", "ph", "y"}; // U+0958 to U+095F
    c = 0x58;
    for (const char *s : nukta)
        t[size_t(c++)] = s;
    t[0x60] = "ri";
    t[0x61] = t[0x62] = t[0x63] = "li";
    t[0x64] = t[0x65] = t[0x70] = kSep; // dandas, abbreviation sign
    return t;
}

constexpr std::array<const char *, kBlock> kSpellings = devanagariSpellings();

bool isVowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// Folds one text, letter by letter; Devanagari comes in as the Latin
// letters it reads as, its inherent vowels included.
class Folder
{
public:
    explicit Folder(std::string &out) : m_out(out) {}

    void latin(char c)
    {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c == 'x') { // ks, as in laxmi
            latin('k');
            latin('s');
            return;
        }
        const bool typedU = c == 'u';
        switch (c) {
        case 'w':
        case 'b':
            c = 'v';
            break;
        case 'f':
            c = 'p';
            break;
        case 'q':
            c = 'k';
            break;
        case 'o':
            c = 'u';
            break;
        default:
            break;
        }
        if (c == m_prev) return; // typed twice
        const char prev = m_prev;
        m_prev = c;
        if (isVowel(c)) {
            writeNasal();
            if (c == 'a' || c == 'e') return;
            if (c == 'i' && (prev == 'a' || prev == 'e')) return; // ai, ei: as ै
            m_out.push_back(typedU && prev == 'r' ? 'i' : c);     // ru: as ऋ
            return;
        }
        // A nasal right before a consonant is left out (ं typed n or m, a
        // nasal typed where the script has none); before n, m or h it stays.
        if (c != 'n' && c != 'm' && c != 'h') m_nasal = 0;
        writeNasal();
        if (c == 'h' && prev && !isVowel(prev)) return; // kh, ch, chh, sh: the h is loose
        if (c == 'n' || c == 'm') {
            m_nasal = c; // the next letter decides
            return;
        }
        m_out.push_back(c);
    }
    void digit(char d)
    {
        writeNasal();
        m_inherent = false;
        m_out.push_back(d);
        m_prev = 0;
    }
    void separator()
    {
        writeNasal();
        m_inherent = false;
        if (!m_out.empty() && m_out.back() != ' ') m_out.push_back(' ');
        m_prev = 0;
    }
    // Ends the text; whether it ended on an n or m that the next letter
    // (had there been one) could still have left out.
    bool finish()
    {
        const bool open = m_nasal != 0;
        writeNasal();
        return open;
    }
    void devanagari(char32_t u)
    {
        const int k = int(u - 0x900);
        const bool sign = (k >= 0x3E && k <= 0x4C) || k == 0x62 || k == 0x63;
        if (k == 0x3C) return; // a nukta changes no spelling here
        // A consonant's inherent a, unless a vowel sign or a virama follows.
        if (m_inherent && !sign && k != 0x4D) latin('a');
        m_inherent = false;
        const bool afterJVirama = m_jVirama;
        m_jVirama = false;
        if (k == 0x4D) { // a virama adds nothing
            m_jVirama = m_lastJ != std::string::npos && m_lastJ + 1 == m_out.size();
            return;
        }
        const size_t jAt = m_lastJ;
        m_lastJ = std::string::npos;
        if (k >= 0x66 && k <= 0x6F) {
            digit(char('0' + (k - 0x66)));
            return;
        }
        const bool consonant = (k >= 0x15 && k <= 0x39) || (k >= 0x58 && k <= 0x5F);
        if (k == 0x1E && afterJVirama) { // ज्ञ reads "gy", not "jn"
            m_out[jAt] = 'g';
            m_prev = 'g';
            latin('y');
            m_inherent = true;
            return;
        }
        const char *s = kSpellings[size_t(k)];
        if (s == kSep) {
            separator();
            return;
        }
        if (k == 0x1C && m_prev != 'j') m_lastJ = m_out.size();
        for (; *s; ++s)
            latin(*s);
        m_inherent = consonant;
    }

private:
    void writeNasal()
    {
        if (m_nasal) m_out.push_back(m_nasal);
        m_nasal = 0;
    }

    std::string &m_out;
    char m_prev = 0;                    // the last letter read (vowels too)
    char m_nasal = 0;                   // an n or m read and not yet written
    bool m_inherent = false;            // a consonant was read, its vowel not yet
    size_t m_lastJ = std::string::npos; // where ज left its "j"
    bool m_jVirama = false;             // the last characters were ज्
};

// Reads one character at i and moves i past it, by at least one byte, so the caller's loop always
// advances. ज is E0 A4 9C, which gives 0x91C. A sequence cut off by the end of the text is
// shortened rather than read beyond it.
char32_t decode(std::string_view s, size_t &i)
{
    const auto b = [&](size_t k) { return char32_t(uchar(s[k])); };
    const char32_t c = b(i);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + n > s.size()) n = s.size() - i;
    char32_t u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k)
        u = (u << 6) | (b(i + k) & 0x3F);
    i += n;
    return u;
}

// The query with every digit in one script.
QByteArray withDigits(const QByteArray &text, bool devanagari)
{
    QByteArray out;
    // An ASCII digit grows to three bytes in Devanagari, so this is enough for the longest result.
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (devanagari && c >= '0' && c <= '9') {
            out += "\xE0\xA5";
            // ० to ९ are E0 A5 A6 to E0 A5 AF: '5' ends in A6 + 5 = AB.
            out += char(0xA6 + (c - '0'));
        } else if (!devanagari && uchar(c) == 0xE0 && i + 2 < text.size() &&
                   uchar(text[i + 1]) == 0xA5 && uchar(text[i + 2]) >= 0xA6 &&
                   uchar(text[i + 2]) <= 0xAF) {
            out += char('0' + (uchar(text[i + 2]) - 0xA6));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Folds a text into `out`; whether it ended on an open n or m (Folder::finish).
bool fold(std::string_view lowerUtf8, std::string &out)
{
    Folder folder(out);
    for (size_t i = 0; i < lowerUtf8.size();) {
        const char c = lowerUtf8[i];
        if (uchar(c) < 0x80) {
            ++i;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                folder.latin(c);
            else if (c >= '0' && c <= '9')
                folder.digit(c);
            else
                folder.separator();
            continue;
        }
        const char32_t u = decode(lowerUtf8, i);
        if (u >= 0x900 && u < 0x980)
            folder.devanagari(u);
        else if (u != 0x200C && u != 0x200D && u != 0xFEFF) // joiners add nothing
            folder.separator();
    }
    return folder.finish();
}

} // namespace

void appendRomanised(std::string_view lowerUtf8, std::string &out)
{
    (void)fold(lowerUtf8, out);
}

std::string romanised(std::string_view lowerUtf8)
{
    std::string out;
    appendRomanised(lowerUtf8, out);
    return out;
}

std::string codeForm(std::string_view lowerUtf8)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!lowerUtf8.empty() && space(lowerUtf8.front()))
        lowerUtf8.remove_prefix(1);
    while (!lowerUtf8.empty() && space(lowerUtf8.back()))
        lowerUtf8.remove_suffix(1);
    const QByteArray ascii =
        withDigits(QByteArray(lowerUtf8.data(), qsizetype(lowerUtf8.size())), false);
    return std::string(ascii.constData(), size_t(ascii.size()));
}

namespace {

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "2083/84": digits, a slash, digits.
bool looksLikeFiscalYear(std::string_view s)
{
    const size_t slash = s.find('/');
    if (slash == 0 || slash == s.npos || slash + 1 == s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (i != slash && !isAsciiDigit(s[i])) return false;
    return true;
}

} // namespace

SearchQuery::SearchQuery(const QString &typed) : m_text(preparedQuery(typed))
{
    if (m_text.isEmpty()) return;
    // A receipt's code: "darta", the fiscal year and the number, one blank
    // apart (a number that is not ASCII is written %-escaped in the code).
    if (m_text.startsWith("darta ")) {
        const std::string rest =
            codeForm(std::string_view(m_text.constData() + 6, size_t(m_text.size() - 6)));
        const size_t blank = rest.find(' ');
        if (blank != rest.npos && looksLikeFiscalYear(std::string_view(rest).substr(0, blank))) {
            const QByteArray number =
                QByteArray::fromPercentEncoding(QByteArray::fromStdString(rest.substr(blank + 1)));
            m_codeNumber = codeForm(std::string_view(number.constData(), size_t(number.size())));
            if (!m_codeNumber.empty()) m_codeYear = rest.substr(0, blank);
        }
    }
    m_ascii = withDigits(m_text, false);
    if (m_ascii == m_text) m_ascii.clear();
    m_devanagari = withDigits(m_text, true);
    if (m_devanagari == m_text) m_devanagari.clear();
    int letters = 0;
    for (const char c : m_text)
        letters += c >= 'a' && c <= 'z';
    if (letters < 2) return;
    const bool open = fold(std::string_view(m_text.constData(), size_t(m_text.size())), m_key);
    // The query's last letter, an n or m, is still open: the letter typed
    // next may leave it out (kathman, on the way to kathmandu), so the key
    // goes without it, unless that leaves less than three letters (a short
    // key would find too much: "pl" of "plan" is in "reply").
    if (open && m_key.size() > 3) m_key.pop_back();
    while (!m_key.empty() && m_key.back() == ' ')
        m_key.pop_back();
    while (!m_key.empty() && m_key.front() == ' ')
        m_key.erase(0, 1);
}

bool SearchQuery::inText(std::string_view lower) const
{
    const auto holds = [&](const QByteArray &q) {
        // The test for empty matters: a dropped variant would otherwise be found in every text.
        return !q.isEmpty() && textHolds(lower, std::string_view(q.constData(), size_t(q.size())));
    };
    return holds(m_text) || holds(m_ascii) || holds(m_devanagari);
}

bool SearchQuery::inKey(std::string_view key) const
{
    return !m_key.empty() && textHolds(key, m_key);
}

bool SearchQuery::codeMatches(const RecordList &list, qsizetype i,
                              RecordList::Field numberField) const
{
    return numberField == RecordList::DartaNumber &&
           codeForm(list.lower(i, numberField)) == m_codeNumber &&
           codeForm(list.lower(i, RecordList::FinancialYear)) == m_codeYear;
}

bool SearchQuery::narrows(const SearchQuery &previous) const
{
    // A receipt code names one record: typing on names another.
    if (isReceiptCode() || previous.isReceiptCode()) return false;
    if (previous.isEmpty() || !m_text.contains(previous.m_text)) return false;
    return m_key.empty() || (!previous.m_key.empty() && m_key.find(previous.m_key) != m_key.npos);
}

} // namespace records
