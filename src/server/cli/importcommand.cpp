/*
 * Turns the arguments of the import subcommand into an ImportOptions and hands it to runImport,
 * whose result becomes the exit status. Spelling, repetition and missing values are judged by
 * serveroptions::parse, and the range of --header-rows here; a failure of either prints its reason
 * and then the usage. Whether a required option such as --database was given is not checked before
 * runImport gets the options.
 */
#include "cli/importcommand.h"

#include "cli/serveroptions.h"
#include "import/importer.h"

#include <cstdio>

namespace {

void fail(const QString &message)
{
    std::fprintf(stderr, "darta-server: import: %s\n", message.toUtf8().constData());
}

int importUsage()
{
    std::fputs("usage: darta-server import --database DB --kind darta|chalani --input FILE "
               "--user PHONE\n"
               "        [--sheet NAME] [--header-rows N] [--dry-run] [--skip-bad-rows]\n"
               "        [--preeti COLUMN|all]... [--map HEADER=member]...\n"
               "FILE: .xlsx, .xls, .ods or CSV (UTF-8, or the UTF-16 \"Unicode text\" of "
               "Excel)\n",
               stderr);
    return 2;
}

} // namespace

int importCommand(const QStringList &args)
{
    QString error;
    const auto parsed =
        serveroptions::parse(args,
                             {{"database", "kind", "input", "user", "sheet", "header-rows"},
                              {"preeti", "map"},
                              {"dry-run", "skip-bad-rows"}},
                             &error);
    if (!parsed) {
        fail(error);
        return importUsage();
    }
    ImportOptions o;
    o.database = parsed->value(QStringLiteral("database"));
    o.kind = parsed->value(QStringLiteral("kind"));
    o.input = parsed->value(QStringLiteral("input"));
    o.user = parsed->value(QStringLiteral("user"));
    o.sheet = parsed->value(QStringLiteral("sheet"));
    // Asked with has() because an absent option reads as an empty string, which toInt would turn
    // into a refusal; absent, the default of ImportOptions stays.
    if (parsed->has(QStringLiteral("header-rows"))) {
        bool ok = false;
        o.headerRows = parsed->value(QStringLiteral("header-rows")).toInt(&ok);
        if (!ok || o.headerRows < 1 || o.headerRows > 5) {
            fail(QStringLiteral("--header-rows wants a number from 1 to 5"));
            return importUsage();
        }
    }
    o.dryRun = parsed->flag(QStringLiteral("dry-run"));
    o.skipBadRows = parsed->flag(QStringLiteral("skip-bad-rows"));
    o.preeti = parsed->all(QStringLiteral("preeti"));
    o.maps = parsed->all(QStringLiteral("map"));
    const int rc = runImport(o);
    // A 2 from runImport gets the usage text as well; other results pass unchanged.
    return rc == 2 ? importUsage() : rc;
}
