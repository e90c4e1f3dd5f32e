// darta-tool export: what the export page writes for a register and a search text.
#include "commands.h"
#include "documentargs.h"
#include "documents/exportcolumns.h"
#include "documents/spreadsheetfile.h"
#include "records/recordlist.h"

#include <QTextStream>

namespace {
constexpr char kUsage[] =
    "export --kind darta|chalani [--search TEXT] RECORDS.json OUT.csv|OUT.xlsx";
}

// Wrong arguments end with the usage and status 2; a failure after that, from reading to writing,
// ends with status 1 and a message alone.
int runExport(const QStringList &args)
{
    QString error;
    const auto parsed = tool::parseDocumentArgs(args, true, error);
    if (!parsed) return tool::fail("export", error, kUsage);
    const QString &input = parsed->positional[0];
    const QString &output = parsed->positional[1];
    auto bytes = tool::readWholeFile(input, error);
    if (!bytes) return tool::fail("export", error);
    RecordList list;
    try {
        // The bytes are moved into the list, so `bytes` must not be used after this line.
        list = RecordList::fromJson(std::move(*bytes));
    } catch (const std::exception &e) {
        return tool::fail("export", QStringLiteral("%1 is not a register list: %2")
                                        .arg(input, QString::fromUtf8(e.what())));
    }
    // The register's own order, narrowed by the search as on the page.
    const std::vector<qsizetype> rows =
        documents::exportSearch(list, parsed->search.value_or(QString()));
    // Checked before the output path is used, so a search without a match neither creates nor
    // replaces a file.
    if (rows.empty())
        return tool::fail("export", QStringLiteral("nothing to export (no record matches)"));
    try {
        // The sheet is made from the whole list, while `rows` holds the indexes of the records to
        // write.
        const documents::ExportSheet sheet = documents::ExportSheet::fromList(list);
        documents::writeExport(output, sheet, rows);
    } catch (const std::exception &e) {
        return tool::fail(
            "export",
            QStringLiteral("cannot write %1: %2").arg(output, QString::fromUtf8(e.what())));
    }
    // Reached only when writeExport has not thrown, so the count is never printed for a failed
    // export.
    QTextStream(stdout) << rows.size() << " records written to " << output << "\n";
    return 0;
}
