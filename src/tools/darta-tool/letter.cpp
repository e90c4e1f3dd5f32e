// darta-tool letter: the Word letter of one record, from the packaged template.
#include "commands.h"
#include "documentargs.h"
#include "documents/spreadsheetfile.h"
#include "documents/wordletter.h"

#include <QTextStream>

namespace {
constexpr char kUsage[] = "letter --kind darta|chalani RECORD.json OUT.docx";
}

int runLetter(const QStringList &args)
{
    QString error;
    // Search is not allowed here, so "--search" is refused as an unknown option.
    const auto parsed = tool::parseDocumentArgs(args, false, error);
    if (!parsed) return tool::fail("letter", error, kUsage);
    const auto bytes = tool::readWholeFile(parsed->positional[0], error);
    if (!bytes) return tool::fail("letter", error);
    // The inner blocks return their own messages for bad JSON and for a letter that cannot be
    // made. What reaches the outer handler is reported as a failed write, so a new step that can
    // throw needs its own inner block.
    try {
        Record record;
        try {
            record = records::parseJson(*bytes);
        } catch (const std::exception &e) {
            return tool::fail("letter",
                              QStringLiteral("%1 is not JSON: %2")
                                  .arg(parsed->positional[0], QString::fromUtf8(e.what())));
        }
        // Valid JSON can still be a list or a number: "[{}]" parses but is turned down here.
        if (!record.is_object())
            return tool::fail(
                "letter",
                QStringLiteral("%1 does not hold one record object").arg(parsed->positional[0]));
        // The letter is complete in memory before the output path is used, so a failure while
        // making it leaves an existing file as it was.
        QByteArray docx;
        try {
            docx =
                documents::generateWordBytesFrom(documents::loadTemplate(), parsed->kind, record);
        } catch (const std::exception &e) {
            return tool::fail(
                "letter",
                QStringLiteral("cannot make the letter: %1").arg(QString::fromUtf8(e.what())));
        }
        documents::writeFileAtomically(parsed->positional[1], docx);
    } catch (const std::exception &e) {
        return tool::fail("letter", QStringLiteral("cannot write %1: %2")
                                        .arg(parsed->positional[1], QString::fromUtf8(e.what())));
    }
    return 0;
}
