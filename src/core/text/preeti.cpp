#include "preeti.h"

#include <array>

namespace preeti {

namespace {

// Stands for the reph while the pieces are put in order (a private-use character).
constexpr char16_t kReph = u'\uE000';
constexpr char16_t kVirama = u'\u094D';
constexpr char16_t kShortI = u'\u093F';

// What the font draws for each key. 'm' draws only the hook that turns the
// letter before it into another (प into फ); alone it is kept. '{' is the reph.
struct Key
{
    char16_t key;
    const char16_t *text;
};
constexpr Key kKeys[] = {
    // the number row: letters unshifted, digits shifted
    {u'`', u"ञ"},
    {u'1', u"ज्ञ"},
    {u'2', u"द्द"},
    {u'3', u"घ"},
    {u'4', u"द्ध"},
    {u'5', u"छ"},
    {u'6', u"ट"},
    {u'7', u"ठ"},
    {u'8', u"ड"},
    {u'9', u"ढ"},
    {u'0', u"ण्"},
    {u'-', u"("},
    {u'=', u"."},
    {u'~', u"ञ्"},
    {u'!', u"१"},
    {u'@', u"२"},
    {u'#', u"३"},
    {u'$', u"४"},
    {u'%', u"५"},
    {u'^', u"६"},
    {u'&', u"७"},
    {u'*', u"८"},
    {u'(', u"९"},
    {u')', u"०"},
    {u'_', u")"},
    {u'+', u"ं"},
    // the top letter row
    {u'q', u"त्र"},
    {u'w', u"ध"},
    {u'e', u"भ"},
    {u'r', u"च"},
    {u't', u"त"},
    {u'y', u"थ"},
    {u'u', u"ग"},
    {u'i', u"ष्"},
    {u'o', u"य"},
    {u'p', u"उ"},
    {u'[', u"ृ"},
    {u']', u"े"},
    {u'\\', u"्"},
    {u'Q', u"त्त"},
    {u'W', u"ध्"},
    {u'E', u"भ्"},
    {u'R', u"च्"},
    {u'T', u"त्"},
    {u'Y', u"थ्"},
    {u'U', u"ग्"},
    {u'I', u"क्ष्"},
    {u'O', u"इ"},
    {u'P', u"ए"},
    {u'{', u"\uE000"},
    {u'}', u"ै"},
    {u'|', u"्र"},
    // the home row
    {u'a', u"ब"},
    {u's', u"क"},
    {u'd', u"म"},
    {u'f', u"ा"},
    {u'g', u"न"},
    {u'h', u"ज"},
    {u'j', u"व"},
    {u'k', u"प"},
    {u'l', u"ि"},
    {u';', u"स"},
    {u'\'', u"ु"},
    {u'A', u"ब्"},
    {u'S', u"क्"},
    {u'D', u"म्"},
    {u'F', u"ँ"},
    {u'G', u"न्"},
    {u'H', u"ज्"},
    {u'J', u"व्"},
    {u'K', u"प्"},
    {u'L', u"ी"},
    {u':', u"स्"},
    {u'"', u"ू"},
    // the bottom row
    {u'z', u"श"},
    {u'x', u"ह"},
    {u'c', u"अ"},
    {u'v', u"ख"},
    {u'b', u"द"},
    {u'n', u"ल"},
    {u',', u","},
    {u'.', u"।"},
    {u'/', u"र"},
    {u'Z', u"श्"},
    {u'X', u"ह्"},
    {u'C', u"ऋ"},
    {u'V', u"ख्"},
    {u'B', u"द्य"},
    {u'N', u"ल्"},
    {u'M', u"ः"},
    {u'<', u"?"},
    {u'>', u"श्र"},
    {u'?', u"रु"},
    // typed with Alt and a code (Windows-1252 characters)
    {u'\u00A1', u"ज्ञ्"},
    {u'\u00A2', u"द्घ"},
    {u'\u00A3', u"घ्"},
    {u'\u00A7', u"ट्ट"},
    {u'\u00AA', u"ङ"},
    {u'\u00AB', u"्र"},
    {u'\u00B1', u"+"},
    {u'\u00B4', u"झ"},
    {u'\u00B6', u"ठ्ठ"},
    {u'\u00BF', u"रू"},
    {u'\u00C5', u"हृ"},
    {u'\u00C6', u"”"},
    {u'\u00CB', u"ङ्ग"},
    {u'\u00CD', u"ङ्क"},
    {u'\u00CE', u"ङ्ख"},
    {u'\u00D6', u"="},
    {u'\u00D8', u"्य"},
    {u'\u00D9', u";"},
    {u'\u00DB', u"!"},
    {u'\u00DC', u"%"},
    {u'\u00DD', u"ट्ठ"},
    {u'\u00DF', u"द्म"},
    {u'\u00E5', u"द्व"},
    {u'\u00E6', u"“"},
    {u'\u00E7', u"ॐ"},
    {u'\u00F7', u"/"},
    // the same code page's 0x80-0x9F row, as those characters stand in Unicode
    {u'\u02C6', u"फ्"},
    {u'\u02DC', u"ऽ"},
    {u'\u201E', u"ध्र"},
    {u'\u2022', u"ड्ड"},
    {u'\u2026', u"‘"},
    {u'\u2030', u"झ्"},
    {u'\u2039', u"ङ्घ"},
    {u'\u203A', u"द्र"},
};

const char16_t *keyText(char16_t c)
{
    static const auto table = [] {
        std::array<const char16_t *, 256> t{};
        for (const Key &k : kKeys)
            if (k.key < t.size()) t[k.key] = k.text;
        return t;
    }();
    if (c < table.size()) return table[c];
    if (c < u'\u02C6' || c > u'\u203A') return nullptr;
    for (const Key &k : kKeys) // the few keys above Latin-1
        if (k.key == c) return k.text;
    return nullptr;
}

// Pieces drawn by two or three keys, tried before the single characters.
struct Sequence
{
    const char16_t *keys;
    const char16_t *text;
};
constexpr Sequence kSequences[] = {
    {u"k|m", u"फ्र"}, {u"km", u"फ"}, {u"em", u"झ"}, {u"Qm", u"क्त"},
    {u"qm", u"क्र"},  {u"O{", u"ई"}, {u"pm", u"ऊ"},
};

// A sign typed between a letter and its hook: the hook belongs to the letter.
// Signs drawn above or below the letter look the same in either order.
constexpr Sequence kHookFirst[] = {{u"'m", u"m'"}, {u"\"m", u"m\""}, {u"]m", u"m]"},
                                   {u"}m", u"m}"}, {u"Fm", u"mF"},   {u"+m", u"m+"}};

// Vowels and vowel signs drawn in two strokes.
constexpr Sequence kJoined[] = {
    {u"अा", u"आ"}, {u"आे", u"ओ"}, {u"आै", u"औ"}, {u"अो", u"ओ"}, {u"अौ", u"औ"},
    {u"ाे", u"ो"},  {u"ाै", u"ौ"}, {u"ेा", u"ो"}, {u"ैा", u"ौ"},  {u"एे", u"ऐ"},
};

bool isConsonant(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0915 && u <= 0x0939) || (u >= 0x0958 && u <= 0x095F);
}

// A dependent vowel sign or a mark drawn on a syllable (ँ ं ः).
bool isSign(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x093E && u <= 0x094C) || (u >= 0x0901 && u <= 0x0903);
}

bool isVowelSign(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x093E && u <= 0x094C;
}

void replaceAll(QString &s, const Sequence *from, const Sequence *to)
{
    for (const Sequence *p = from; p != to; ++p)
        s.replace(QString::fromUtf16(p->keys), QString::fromUtf16(p->text));
}

QString mapKeys(QStringView text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        bool matched = false;
        for (const Sequence &seq : kSequences) {
            const QStringView keys(seq.keys);
            if (text.mid(i).startsWith(keys)) {
                out += QStringView(seq.text);
                i += keys.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (const char16_t *t = keyText(text[i].unicode()))
            out += QStringView(t);
        else
            out += text[i]; // drawn as itself
        ++i;
    }
    return out;
}

// The end of the consonant cluster starting at `i` (consonants joined by the
// virama); `i` itself when no consonant stands there.
qsizetype clusterEnd(const QString &s, qsizetype i)
{
    if (i >= s.size() || !isConsonant(s[i])) return i;
    ++i;
    while (i + 1 < s.size() && s[i] == kVirama && isConsonant(s[i + 1]))
        i += 2;
    return i;
}

void placeShortI(QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != kShortI) continue;
        const qsizetype end = clusterEnd(s, i + 1);
        if (end == i + 1) continue;
        s.remove(i, 1);
        s.insert(end - 1, kShortI);
        i = end - 1;
    }
}

void placeReph(QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != kReph) continue;
        qsizetype k = i;
        while (k > 0 && isSign(s[k - 1]))
            --k;
        if (k > 0 && isConsonant(s[k - 1])) {
            --k;
            while (k >= 2 && s[k - 1] == kVirama && isConsonant(s[k - 2]))
                k -= 2;
        } else {
            k = i; // nothing to stand on: the plain half ra
        }
        s.remove(i, 1);
        s.insert(k, u"र्");
        i += 1; // past the placeholder's old place (now one character further on)
    }
}

// ं or ँ typed before a vowel sign goes after it.
void placeMarks(QString &s)
{
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if ((u == 0x0902 || u == 0x0901) && isVowelSign(s[i + 1])) {
            std::swap(s[i], s[i + 1]);
            ++i;
        }
    }
}

} // namespace

namespace {

// Windows-1252's 0x80-0x9F row; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t fromCp1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80]) return kCp1252High[b - 0x80];
    return char16_t(b);
}

} // namespace

QString fromWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (const char c : bytes)
        *p++ = QChar(fromCp1252(static_cast<unsigned char>(c)));
    return out;
}

QString toUnicode(QStringView preetiText)
{
    QString keys = preetiText.toString();
    // U+0080-U+009F are the bytes of the code page's 0x80-0x9F row handed over as they are
    // (an .xls's compressed strings, a BIFF5 code page): the characters they stand for.
    for (QChar &c : keys)
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0) c = QChar(fromCp1252(uchar(c.unicode())));
    replaceAll(keys, std::begin(kHookFirst), std::end(kHookFirst));
    QString s = mapKeys(keys);
    // A half form and the vowel bar draw the full letter (ष is "if", क्ष "If").
    s.remove(QStringLiteral("्ा"));
    placeShortI(s);
    placeReph(s);
    placeMarks(s);
    replaceAll(s, std::begin(kJoined), std::end(kJoined));
    return s;
}

} // namespace preeti
