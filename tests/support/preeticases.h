#pragma once
// Words and sentences typed in the Preeti font, with the Unicode text the
// font shows for them: office words, the reordering cases (short i before
// its cluster, reph after its cluster and vowel signs, half forms, the hook
// of फ, झ, क्त, क्र), conjuncts and the font's digits.

#include <QString>
#include <utility>
#include <vector>

namespace preeticases {

struct Case
{
    const char *name;
    QString preeti;
    QString unicode;
};

inline const std::vector<Case> &cases()
{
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
        {"digits and dots", QStringLiteral("@)&(=)$=!%"), QStringLiteral("२०७९.०४.१५")},
        {"sentence", QStringLiteral("g]kfn ;/sf/, lzIff dGqfno."),
         QStringLiteral("नेपाल सरकार, शिक्षा मन्त्रालय।")},
        {"sentence with a fiscal year", QStringLiteral("cfly{s jif{ @)&(÷*)"),
         QStringLiteral("आर्थिक वर्ष २०७९/८०")},
    };
    return list;
}

} // namespace preeticases
