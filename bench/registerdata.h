/*
 * Builds a JSON array of n synthetic records for use as benchmark input. Each field is either
 * fixed or computed from the record index, so the same n gives the same bytes on every run; n = 0
 * gives an empty array.
 */
#pragma once
// A large register shaped like the demo data, for the views benchmarks.

#include <QByteArray>

namespace benchdata {

// A register shaped like the demo data: Devanagari subjects and offices,
// numbers, dates, remarks, every third record with an attachment.
inline QByteArray makeRegister(int n)
{
    const char *subjects[] = {"बजेट निकासा सम्बन्धमा", "बैठकको निर्णय कार्यान्वयन",
                              "कर्मचारी सरुवा सम्बन्धी सूचना", "Annual audit report",
                              "भवन मर्मत सम्भार खर्च स्वीकृति"};
    const char *offices[] = {"जिल्ला प्रशासन कार्यालय, काठमाडौं", "अर्थ मन्त्रालय",
                             "Ministry of Home Affairs", "प्रदेश सरकार, बागमती",
                             "नगरपालिका कार्यालय, ललितपुर"};
    const char *types[] = {"पत्र", "परिपत्र", "आदेश", "सूचना", "टिप्पणी", "अन्य"};
    QByteArray out;
    // Widened before multiplying, because an int product would overflow near three million
    // records.
    out.reserve(qsizetype(n) * 720);
    out += '[';
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += "{\"id\":" + QByteArray::number(i + 1);
        out += ",\"dartaNumber\":" + QByteArray::number(i + 1);
        out += ",\"subject\":\"" + QByteArray(subjects[i % 5]) + " " + QByteArray::number(i) + "\"";
        // Dividing by 5 first changes the office only after a full round of subjects, so all 25
        // pairs can occur.
        out += ",\"receiverInfo\":\"" + QByteArray(offices[(i / 5) % 5]) + "\"";
        out += ",\"receiverName\":\"राम बहादुर थापा\"";
        out += ",\"documentType\":\"" + QByteArray(types[i % 6]) + "\"";
        // Months stay within 01 to 09 and days within 10 to 19, so the literal 0 and 1 always
        // complete two digits; index 12 gives 2024-04-12.
        out += ",\"documentDate\":\"2024-0" + QByteArray::number(1 + i % 9) + "-1" +
               QByteArray::number(i % 10) + "T00:00:00.000Z\"";
        out += ",\"isConfidential\":" + QByteArray(i % 7 == 0 ? "true" : "false");
        out += ",\"remarks\":\"तुरुन्त कारबाहीका लागि पेश गरिएको\"";
        out += ",\"financialYear\":\"2081/82\"";
        // Other records lack the key altogether. The backslashes are escaped for C++ and again for
        // JSON.
        if (i % 3 == 0)
            out += ",\"attachedFile\":\"C:\\\\Users\\\\clerk\\\\Documents\\\\scan_" +
                   QByteArray::number(i) + ".pdf\"";
        out += ",\"createdAt\":\"2024-09-01T10:15:00.000Z\",\"updatedAt\":\"2024-09-01T10:15:00."
               "000Z\"";
        out += ",\"createdBy\":{\"id\":4,\"name\":\"Sita Sharma\"}}";
    }
    out += ']';
    return out;
}

} // namespace benchdata
