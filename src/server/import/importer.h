#pragma once
// `darta-server import`: an office's old register (an .xlsx, .xls, .ods or CSV
// file) brought into the database as records of one register, created by an
// administrator. The numbers and fiscal years written on the paper letters
// are kept; a number that is taken already is refused for its row; each
// fiscal year's counter ends past the highest number brought in. Either every
// good row is stored in one transaction or (unless rows may be skipped)
// nothing is; a dry run stores nothing. A report goes to standard output.

#include <QString>
#include <QStringList>

struct ImportOptions
{
    QString database;
    QString kind; // "darta" or "chalani"
    QString input;
    QString user; // the phone number of the administrator who creates the records
    QString sheet;
    int headerRows = 0; // 0: one, or two when a merged cell in the first covers several
    bool dryRun = false;
    bool skipBadRows = false;
    QStringList preeti; // headers (or members) typed in Preeti; "all": every text column
    QStringList maps;   // "HEADER=member"
};

// The exit status: 0 when the import was stored (or, dry, would be), 1 when
// rows were refused without --skip-bad-rows or the file or the database
// failed, 2 for wrong options (with the reason on standard error).
[[nodiscard]] int runImport(const ImportOptions &options);
