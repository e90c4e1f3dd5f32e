/*
 * Supplies pairs of typed Preeti text and expected Unicode as one read-only table, which a test
 * walks through cases() to check a conversion. Single words come first, each picking out one or
 * two rules, then signs and digits, then whole sentences that mix them. The order of characters is
 * the hard part: Preeti keeps the order of the strokes, Unicode the order of the sounds, so many
 * pairs cannot be matched one character at a time. The table holds data only and converts nothing
 * itself.
 */
#pragma once
// Words and sentences typed in the Preeti font, with the Unicode text the
// font shows for them: office words, the reordering cases (short i before
// its cluster, reph after its cluster and vowel signs, half forms, the hook
// of फ, झ, क्त, क्र), conjuncts (also those typed with Alt codes), the
// font's digits and punctuation.

#include <QString>
#include <utility>
#include <vector>

namespace preeticases {

// One conversion with its expected result. The three members are filled by position in the table,
// so their order here must stay as it is.
struct Case
{
    // A label that differs for each row, so a failure can be traced to its case. It points to a
    // string literal, which lives as long as the program.
    const char *name;
    // The keys in typing order. Quotes and backslashes are escaped for C++ only: the row "reph and
    // halant" ends in a single backslash. The conjuncts outside ASCII are one character each, so
    // this file must be read as UTF-8.
    QString preeti;
    // The text in Unicode order. For "btf{" the reph typed last moves in front of its consonant,
    // past the aa sign, giving द, र्, ता. For "pmWj{" it passes the whole cluster ध्व, giving
    // ऊर्ध्व.
    QString unicode;
};

// Gives the same list on every call, by const reference, so callers share it without a copy and
// cannot change it. Being inline, the function can be included in several source files and still
// has one list.
inline const std::vector<Case> &cases()
{
    // Built on the first call and kept until the program ends. Some keys depend on their
    // neighbours, and rows here pin both readings. In "cfof]u" the strokes f] make the o sign, but
    // in "If]q" the f completes क्ष and ] alone is the e sign. The { is a reph in "wd{" but turns
    // इ into ई in "O{d]n". The / key types र, so a slash is typed ÷, and = gives the dot in the
    // date, while Ö gives the equals sign.
    static const std::vector<Case> list = {
        {"nepal", QStringLiteral("g]kfn"), QStringLiteral("नेपाल")},
        {"sarkar", QStringLiteral(";/sf/"), QStringLiteral("सरकार")},
        {"patra", QStringLiteral("kq"), QStringLiteral("पत्र")},
        {"sakha", QStringLiteral("zfvf"), QStringLiteral("शाखा")},
        {"suchana", QStringLiteral(";\"rgf"), QStringLiteral("सूचना")},
        {"chalani", QStringLiteral("rnfgL"), QStringLiteral("चलानी")},
        {"short i", QStringLiteral("ldlt"), QStringLiteral("मिति")},
        {"short i, half form and bar", QStringLiteral("ljifo"), QStringLiteral("विषय")},
        {"short i over a half form", QStringLiteral("l:ylt"), QStringLiteral("स्थिति")},
        {"short i over ra-foot", QStringLiteral("lk|o"), QStringLiteral("प्रिय")},
        {"short i over tra", QStringLiteral("lqe'jg"), QStringLiteral("त्रिभुवन")},
        {"short i over a hooked cluster", QStringLiteral("JolQm"), QStringLiteral("व्यक्ति")},
        {"short i after ri sign", QStringLiteral("s[lif"), QStringLiteral("कृषि")},
        {"reph", QStringLiteral("wd{"), QStringLiteral("धर्म")},
        {"reph after aa", QStringLiteral("btf{"), QStringLiteral("दर्ता")},
        {"reph after uu", QStringLiteral("k\"j{"), QStringLiteral("पूर्व")},
        {"reph over a vowel sign", QStringLiteral("sfof{no"), QStringLiteral("कार्यालय")},
        {"reph over ii", QStringLiteral("ljBfyL{"), QStringLiteral("विद्यार्थी")},
        {"reph over short i", QStringLiteral("cfly{s"), QStringLiteral("आर्थिक")},
        {"reph over a half form", QStringLiteral("pmWj{"), QStringLiteral("ऊर्ध्व")},
        {"reph and halant", QStringLiteral("cyf{t\\"), QStringLiteral("अर्थात्")},
        {"reph and kra", QStringLiteral("sfo{qmd"), QStringLiteral("कार्यक्रम")},
        {"reph after short i", QStringLiteral("kl/jt{g"), QStringLiteral("परिवर्तन")},
        {"ksha", QStringLiteral("If]q"), QStringLiteral("क्षेत्र")},
        {"tra in a word", QStringLiteral("dGqfno"), QStringLiteral("मन्त्रालय")},
        {"gya", QStringLiteral("lj1fg"), QStringLiteral("विज्ञान")},
        {"ddha", QStringLiteral("a'4"), QStringLiteral("बुद्ध")},
        {"tta", QStringLiteral("lrQ"), QStringLiteral("चित्त")},
        {"dya", QStringLiteral("ljBfno"), QStringLiteral("विद्यालय")},
        {"shra", QStringLiteral(">L"), QStringLiteral("श्री")},
        {"ra-foot", QStringLiteral("k|zf;g"), QStringLiteral("प्रशासन")},
        {"nya", QStringLiteral("k~rfot"), QStringLiteral("पञ्चायत")},
        {"pha", QStringLiteral("kmfOn"), QStringLiteral("फाइल")},
        {"pha with u typed before the hook", QStringLiteral("k'mn"), QStringLiteral("फुल")},
        {"pha with uu typed before the hook", QStringLiteral("k\"mn"), QStringLiteral("फूल")},
        {"pha with ai typed before the hook", QStringLiteral("k}m;nf"), QStringLiteral("फैसला")},
        {"jha with anusvara typed before the hook", QStringLiteral("e+mem6"),
         QStringLiteral("झंझट")},
        {"o in two strokes", QStringLiteral("cfof]u"), QStringLiteral("आयोग")},
        {"au and anusvara", QStringLiteral("sf7df8f}+"), QStringLiteral("काठमाडौं")},
        {"ai in two strokes", QStringLiteral("P]ltxfl;s"), QStringLiteral("ऐतिहासिक")},
        {"ii", QStringLiteral("O{d]n"), QStringLiteral("ईमेल")},
        {"uu and reph", QStringLiteral("pmhf{"), QStringLiteral("ऊर्जा")},
        {"ri", QStringLiteral("C0f"), QStringLiteral("ऋण")},
        {"na with its bar", QStringLiteral("sf/0f"), QStringLiteral("कारण")},
        {"short i, ksha and na", QStringLiteral("k|lzIf0f"), QStringLiteral("प्रशिक्षण")},
        {"visarga", QStringLiteral("k'gM"), QStringLiteral("पुनः")},
        {"candrabindu", QStringLiteral("ufpF"), QStringLiteral("गाउँ")},
        {"mahoday", QStringLiteral("dxf]bo"), QStringLiteral("महोदय")},
        {"nga-ka", QStringLiteral("cÍ"), QStringLiteral("अङ्क")},
        {"nga-ga", QStringLiteral(";Ë"), QStringLiteral("सङ्ग")},
        {"nga-kha and nga-gha", QStringLiteral("zÎ n‹g"), QStringLiteral("शङ्ख लङ्घन")},
        {"hri", QStringLiteral("Åbo"), QStringLiteral("हृदय")},
        {"ruu", QStringLiteral("¿k"), QStringLiteral("रूप")},
        {"short i over dva", QStringLiteral("ljåfg"), QStringLiteral("विद्वान")},
        {"ddha and dgha", QStringLiteral("p¢f6g"), QStringLiteral("उद्घाटन")},
        {"dma", QStringLiteral("kß"), QStringLiteral("पद्म")},
        {"tta and ttha", QStringLiteral("§ ¶ Ý"), QStringLiteral("ट्ट ठ्ठ ट्ठ")},
        {"ya-foot", QStringLiteral("6Øfs"), QStringLiteral("ट्याक")},
        {"jha and half jha", QStringLiteral("´f]nf ‰ofn"), QStringLiteral("झोला झ्याल")},
        {"half pha", QStringLiteral("ˆof;g"), QStringLiteral("फ्यासन")},
        {"dhra, dra and dda", QStringLiteral("„'j ›Jo c•f"), QStringLiteral("ध्रुव द्रव्य अड्डा")},
        {"om and avagraha", QStringLiteral("ç ˜"), QStringLiteral("ॐ ऽ")},
        {"quotes and signs", QStringLiteral("æ;\"rgfÆ !)Ü @±@Ö$Ù ÷Û"),
         QStringLiteral("“सूचना” १०% २+२=४; /!")},
        {"digits and dots", QStringLiteral("@)&(=)$=!%"), QStringLiteral("२०७९.०४.१५")},
        {"sentence", QStringLiteral("g]kfn ;/sf/, lzIff dGqfno."),
         QStringLiteral("नेपाल सरकार, शिक्षा मन्त्रालय।")},
        {"sentence with a fiscal year", QStringLiteral("cfly{s jif{ @)&(÷*)"),
         QStringLiteral("आर्थिक वर्ष २०७९/८०")},
    };
    return list;
}

} // namespace preeticases
