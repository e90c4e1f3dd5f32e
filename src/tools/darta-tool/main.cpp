// darta-tool: small command-line helpers for support staff and scripts.
#include "commands.h"
#include "dcversion.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

struct Command
{
    const char *name;
    int (*run)(const QStringList &);
    const char *usage;
};

// main finds the subcommand by the first column and usage() prints the third, so a new row is
// enough for both. The texts for letter, export and print are repeated in the files of those
// commands and must be changed together.
const Command kCommands[] = {
    {"bsdate", runBsdate, "bsdate ad2bs|bs2ad DATE|-"},
    {"letter", runLetter, "letter --kind darta|chalani RECORD.json OUT.docx"},
    {"export", runExport,
     "export --kind darta|chalani [--search TEXT] RECORDS.json OUT.csv|OUT.xlsx"},
    {"print", runPrint,
     "print --kind darta|chalani [--fiscal-year 2082/83] [--search TEXT] RECORDS.json OUT.pdf"},
    {"receipt", runReceipt, "receipt RECORD.json OUT.pdf"},
    {"preeti", runPreeti, "preeti   (Preeti lines on standard input, Unicode out)"},
};

int usage()
{
    QTextStream err(stderr);
    err << "usage:\n  darta-tool --version\n";
    for (const Command &c : kCommands)
        err << "  darta-tool " << c.usage << "\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument is the program itself. After takeFirst below, `args` holds only what
    // follows the subcommand's name, as the run functions expect.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString name = args.takeFirst();
    if (name == QLatin1String("--version")) {
        // The two literals are joined at compile time, so DC_VERSION must be a string literal.
        std::puts("darta-tool " DC_VERSION);
        return 0;
    }
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name)) return c.run(args);
    return usage();
}
