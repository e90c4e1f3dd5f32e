// darta-tool print and receipt: the register book and the Darta receipt as PDF files.
#include "calendar/fiscalyear.h"
#include "commands.h"
#include "documentargs.h"
#include "documents/exportcolumns.h"
#include "print/printerror.h"
#include "print/receipt.h"
#include "print/registerbook.h"
#include "records/recordlist.h"

#include <QTextStream>

namespace {
// Turns JSON files into PDFs: a register list into a book, a single record into a receipt. Both
// commands check their arguments, read the whole input, parse it and hand it to a writer in the
// print namespace. Parsers and writers report trouble by throwing, and each throw is caught here
// and turned into a message and exit status by tool::fail(). The usage text is passed along only
// for mistakes in the command line, not for bad files.
constexpr char kPrintUsage[] =
    "print --kind darta|chalani [--fiscal-year 2082/83] [--search TEXT] RECORDS.json OUT.pdf";
constexpr char kReceiptUsage[] = "receipt RECORD.json OUT.pdf";
} // namespace

int runPrint(const QStringList &args)
{
    // --fiscal-year is this command's own; the rest reads as for export.
    QStringList rest;
    // Kept optional so that an option left out (no filter) differs from one given an empty value
    // (an error below).
    std::optional<QString> fiscalYear;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--fiscal-year") {
            if (i + 1 >= args.size())
                return tool::fail("print", QStringLiteral("--fiscal-year needs a value"),
                                  kPrintUsage);
            // Steps over the value so that the loop does not read it as a positional argument.
            // When the option is repeated, the last value wins.
            fiscalYear = args[++i];
        } else if (a.startsWith(u"--fiscal-year=")) {
            // The prefix "--fiscal-year=" is 14 characters long, so "--fiscal-year=2082/83" leaves
            // "2082/83".
            fiscalYear = a.mid(14);
        } else {
            rest.append(a);
        }
    }
    // Catches "--fiscal-year=" with nothing after it and values of spaces only, which would
    // otherwise reach the year filter as an empty year.
    if (fiscalYear && fiscalYear->trimmed().isEmpty())
        return tool::fail("print", QStringLiteral("--fiscal-year needs a value"), kPrintUsage);
    QString error;
    const auto parsed = tool::parseDocumentArgs(rest, true, error);
    if (!parsed) return tool::fail("print", error, kPrintUsage);
    const QString &input = parsed->positional[0];
    const QString &output = parsed->positional[1];
    auto bytes = tool::readWholeFile(input, error);
    if (!bytes) return tool::fail("print", error);
    RecordList list;
    try {
        // The bytes are moved into the list, so `bytes` must not be used after this.
        list = RecordList::fromJson(std::move(*bytes));
    } catch (const std::exception &e) {
        return tool::fail("print", QStringLiteral("%1 is not a register list: %2")
                                       .arg(input, QString::fromUtf8(e.what())));
    }
    // The register's own order, narrowed to the fiscal year and by the search
    // as the export page searches.
    std::vector<qsizetype> rows = documents::exportSearch(list, parsed->search.value_or(QString()));
    if (fiscalYear) {
        const QString year = fiscalYear->trimmed();
        // `rows` holds indexes into `list`, so filtering drops indexes only, and those that remain
        // keep their order.
        std::erase_if(rows, [&](qsizetype i) {
            return !bs::inFiscalYear(list.text(i, RecordList::FinancialYear), year);
        });
    }
    // Stops before the writer is called, so a search without matches does not touch the output
    // path.
    if (rows.empty())
        return tool::fail("print", QStringLiteral("nothing to print (no record matches)"));
    print::BookOptions options;
    options.kind = parsed->kind;
    // Trimmed like the value used for the filter, so the book is given the same year the rows were
    // chosen by; empty means no year was asked for.
    options.fiscalYear = fiscalYear.value_or(QString()).trimmed();
    options.search = parsed->search.value_or(QString());
    try {
        const print::BookResult result = print::writeRegisterBook(output, list, rows, options);
        QTextStream(stdout) << result.rows << " records on " << result.pages << " pages written to "
                            << output << "\n";
    } catch (const std::exception &e) {
        return tool::fail("print", QString::fromUtf8(e.what()));
    }
    return 0;
}

int runReceipt(const QStringList &args)
{
    QStringList positional;
    for (const QString &a : args) {
        // A bare "--" and anything with a single dash count as paths; longer words starting with
        // "--" are refused, as this command has no options.
        if (a.startsWith(u"--") && a.size() > 2)
            return tool::fail("receipt", QStringLiteral("unknown option %1").arg(a), kReceiptUsage);
        positional.append(a);
    }
    if (positional.size() != 2)
        return tool::fail("receipt", QStringLiteral("expected an input file and an output file"),
                          kReceiptUsage);
    QString error;
    const auto bytes = tool::readWholeFile(positional[0], error);
    if (!bytes) return tool::fail("receipt", error);
    Record record;
    try {
        // Parsed in a try block of its own, so that text that is not JSON gets a different message
        // from a record the receipt writer rejects.
        record = records::parseJson(*bytes);
    } catch (const std::exception &e) {
        return tool::fail(
            "receipt",
            QStringLiteral("%1 is not JSON: %2").arg(positional[0], QString::fromUtf8(e.what())));
    }
    try {
        print::writeReceipt(positional[1], record);
    } catch (const std::exception &e) {
        return tool::fail("receipt",
                          QStringLiteral("%1: %2").arg(positional[0], QString::fromUtf8(e.what())));
    }
    return 0;
}
