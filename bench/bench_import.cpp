// Import of a large old register: `darta-server import` of N rows (100,000 by
// default) from a CSV file and from an .xlsx workbook, both written by our own
// export code with its eleven columns (Nepali text, BS dates in Devanagari
// digits, four fiscal years), and from the same workbook with its texts in a
// shared-strings table, as Excel saves one (our export writes them inline). Prints per file its
// size, the import's wall time and the peak resident memory of the import process, against the
// targets: under 30 s, and memory under 3 times the file's size. Then files made to exhaust an
// import (a part inflating to a gigabyte, a text of 800 MB, 20 million nested elements,
// thousands of rows naming one large text): each must end with exit 1 and its reason, its
// memory under 3 times the file plus 64 MB.
//
// The resident peak is printed whole and in its two parts: the pages of the
// program's own files (the executable and its shared libraries: Qt, ICU,
// SQLite, OpenSSL, ..., about 20 MB that do not grow with the file and are
// shared with every other process that maps them), and the process's own
// (anonymous) memory: heap, stacks, written library data. The memory target
// is checked on the process's own memory. The same figures of a one-row
// import show what the program holds before it reads any file, and the
// large import's growth above that is printed as well.
//
//   bench_import [--rows N] [--database DB] [--keep DIR]
//
// Without --database each import goes into a fresh temporary SQLite file. The
// server binary is the darta-server beside this program (or DARTA_SERVER_BIN).

#include "calendar/bscalendar.h"
#include "documents/spreadsheetfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

extern char **environ;

namespace {

QString serverBinary()
{
    const QString env = qEnvironmentVariable("DARTA_SERVER_BIN");
    return env.isEmpty() ? QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("darta-server"))
                         : env;
}

documents::ExportSheet makeSheet(int rows)
{
    const QStringList subjects = {QStringLiteral("बजेट निकासा सम्बन्धमा"),
                                  QStringLiteral("कर्मचारी सरुवा सम्बन्धी पत्र"),
                                  QStringLiteral("वार्षिक प्रगति प्रतिवेदन पठाइएको बारे"),
                                  QStringLiteral("बैठकमा उपस्थितिका लागि अनुरोध")};
    const QStringList senders = {QStringLiteral("अर्थ मन्त्रालय, सिंहदरबार"),
                                 QStringLiteral("जिल्ला प्रशासन कार्यालय, काठमाडौं"),
                                 QStringLiteral("वडा नं. ३ को कार्यालय")};
    documents::ExportSheet sheet;
    const int perYear = (rows + 3) / 4;
    for (int i = 0; i < rows; ++i) {
        const int year = 2078 + i / perYear;
        const bs::BsDate day{year + (i % 12 < 9 ? 0 : 1), (i % 12 < 9 ? 4 + i % 9 : 1 + i % 3),
                             1 + i % 28};
        documents::ExportRow r;
        r.file[0] = QString::number(i % perYear + 1);
        r.file[1] = subjects[i % subjects.size()] + QStringLiteral(" (%1)").arg(i);
        r.file[2] = bs::shownText(day);
        r.file[3] = senders[i % senders.size()];
        r.file[4] = i % 3 ? QString() : QStringLiteral("तुरुन्त कारबाहीका लागि");
        r.file[5] = QStringLiteral("No");
        r.file[6] = QStringLiteral("राम थापा");
        r.file[7] = QStringLiteral("प्रशासन शाखा");
        r.file[8] = QStringLiteral("%1/%2").arg(year).arg((year + 1) % 100, 2, 10, QChar(u'0'));
        r.file[9] = r.file[2];
        r.file[10] = r.file[2];
        sheet.append(r);
    }
    return sheet;
}

struct Run
{
    int exitCode = -1;
    double seconds = 0;
    long peakKb = 0;      // VmHWM: the resident peak, mapped files included
    long ownPeakKb = 0;   // the highest RssAnon seen
    long filesPeakKb = 0; // the highest RssFile seen
};

// A running process's resident peak (VmHWM), and its anonymous memory (RssAnon) and pages of
// mapped files (RssFile) now, in KB.
// (ru_maxrss of a spawned child would count this large benchmark's own pages: a
// process keeps the high-water mark of the memory it had before exec.)
std::tuple<long, long, long> memoryKb(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {0, 0, 0};
    long hwm = 0, anon = 0, files = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const auto kb = [&line](int skip) {
            return line.mid(skip).trimmed().split(' ')[0].toLong();
        };
        if (line.startsWith("VmHWM:")) hwm = kb(6);
        if (line.startsWith("RssAnon:")) anon = kb(8);
        if (line.startsWith("RssFile:")) files = kb(8);
    }
    return {hwm, anon, files};
}

// Runs the import, watching its memory until it ends.
Run runImport(const QStringList &args)
{
    Run run;
    std::vector<QByteArray> bytes;
    bytes.push_back(QFile::encodeName(serverBinary()));
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return run;
        const auto [hwm, anon, files] = memoryKb(pid);
        run.peakKb = std::max(run.peakKb, hwm);
        run.ownPeakKb = std::max(run.ownPeakKb, anon);
        run.filesPeakKb = std::max(run.filesPeakKb, files);
        usleep(5000);
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The workbook at `from` with each inline text cell turned into a shared-string cell, one
// table entry per distinct text, as Excel writes a workbook.
bool withSharedStrings(const QString &from, const QString &to)
{
    QuaZip in(from);
    if (!in.open(QuaZip::mdUnzip)) return false;
    QList<std::pair<QString, QByteArray>> parts;
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
        QuaZipFile f(&in);
        if (!f.open(QIODevice::ReadOnly)) return false;
        parts.append({in.getCurrentFileName(), f.readAll()});
    }
    in.close();
    QHash<QByteArray, int> index;
    QByteArray table;
    for (auto &[name, bytes] : parts) {
        if (name == u"[Content_Types].xml")
            bytes.replace("</Types>",
                          "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                          "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                          "</Types>");
        if (name == u"xl/_rels/workbook.xml.rels")
            bytes.replace("</Relationships>",
                          "<Relationship Id=\"rIdShared\" Type=\"http://schemas.openxmlformats."
                          "org/officeDocument/2006/relationships/sharedStrings\" "
                          "Target=\"sharedStrings.xml\"/></Relationships>");
        if (!name.startsWith(u"xl/worksheets/")) continue;
        static const QByteArray open = "t=\"inlineStr\"><is>", close = "</is>";
        QByteArray out;
        out.reserve(bytes.size());
        qsizetype at = 0;
        for (qsizetype cell; (cell = bytes.indexOf(open, at)) >= 0;) {
            const qsizetype text = cell + open.size();
            const qsizetype end = bytes.indexOf(close, text);
            if (end < 0) return false;
            const QByteArray si = bytes.mid(text, end - text); // <t>...</t>, escaped already
            auto it = index.find(si);
            if (it == index.end()) {
                it = index.insert(si, int(index.size()));
                table += "<si>" + si + "</si>";
            }
            out += bytes.mid(at, cell - at) + "t=\"s\"><v>" + QByteArray::number(*it) + "</v>";
            at = end + close.size();
        }
        out += bytes.mid(at);
        bytes = out;
    }
    parts.append({QStringLiteral("xl/sharedStrings.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                  "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "uniqueCount=\"" +
                      QByteArray::number(index.size()) + "\">" + table + "</sst>"});
    QuaZip zip(to);
    if (!zip.open(QuaZip::mdCreate)) return false;
    for (const auto &[name, bytes] : std::as_const(parts)) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) return false;
        f.write(bytes);
        f.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

// A workbook of one sheet whose parts are written in pieces: `repeat` times `piece` between
// `head` and `tail` in the part named `big`, so that a part of a gigabyte needs no gigabyte here.
struct Part
{
    QString name;
    QByteArray head, piece, tail;
    qint64 repeat = 0;
};

bool writeWorkbook(const QString &path, const QList<Part> &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return false;
    for (const Part &p : parts) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(p.name))) return false;
        f.write(p.head);
        for (qint64 i = 0; i < p.repeat; ++i)
            f.write(p.piece);
        f.write(p.tail);
        f.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

// The files made to exhaust an import: each must end with a reason, its memory under 3 times
// the file plus a constant.
struct Hostile
{
    const char *name;
    const char *what;
    QList<Part> parts;
    bool dryRun;
};

QList<Hostile> hostileFiles()
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook " + ns +
        " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const Part rels{QStringLiteral("xl/_rels/workbook.xml.rels"),
                    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats."
                    "org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                    "Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>",
                    {},
                    {},
                    0};
    const QByteArray sheetHead = "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>";
    const QByteArray header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>दर्ता नं</t>"
                              "</is></c><c r=\"B1\" t=\"inlineStr\"><is><t>विषय</t></is></c>"
                              "<c r=\"C1\" t=\"inlineStr\"><is><t>आ.व.</t></is></c></row>";
    const QByteArray sheetTail = "</sheetData></worksheet>";
    const QByteArray mb(1 << 20, 'x');
    const auto sheetOf = [&](const QByteArray &rows) {
        return Part{QStringLiteral("xl/worksheets/sheet1.xml"),
                    sheetHead + header + rows + sheetTail,
                    {},
                    {},
                    0};
    };
    const Part book{QStringLiteral("xl/workbook.xml"), workbook, {}, {}, 0};
    const Part oneRow = sheetOf("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\">"
                                "<v>0</v></c></row>");
    // Rows without a number (or with one) that all name the one shared string.
    QByteArray named, numbered;
    for (int r = 2; r < 20002; ++r) {
        named += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"B" + QByteArray::number(r) +
                 "\" t=\"s\"><v>0</v></c><c r=\"C" + QByteArray::number(r) +
                 "\" t=\"inlineStr\"><is><t>2079/80</t></is></c></row>";
        numbered += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                    "\"><v>" + QByteArray::number(r) + "</v></c><c r=\"B" + QByteArray::number(r) +
                    "\" t=\"s\"><v>0</v></c><c r=\"C" + QByteArray::number(r) +
                    "\" t=\"inlineStr\"><is><t>2079/80</t></is></c></row>";
    }
    const Part sixty{QStringLiteral("xl/sharedStrings.xml"),
                     "<?xml version=\"1.0\"?><sst " + ns + "><si><t>" + QByteArray(60000, 'd') +
                         "</t></si></sst>",
                     {},
                     {},
                     0};
    return {
        {"bomb.xlsx",
         "xl/workbook.xml inflating to 1 GB",
         {{QStringLiteral("xl/workbook.xml"), workbook.chopped(11), QByteArray(1 << 20, ' '),
           "</workbook>", 1024},
          rels,
          sheetOf({})},
         true},
        {"bigstring.xlsx",
         "one shared string of 800 MB",
         {book,
          rels,
          oneRow,
          {QStringLiteral("xl/sharedStrings.xml"), "<?xml version=\"1.0\"?><sst " + ns + "><si><t>",
           mb, "</t></si></sst>", 800}},
         true},
        {"biginline.xlsx",
         "one inline cell of 800 MB",
         {book,
          rels,
          {QStringLiteral("xl/worksheets/sheet1.xml"),
           sheetHead + header + "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>", mb,
           "</t></is></c></row>" + sheetTail, 800}},
         true},
        {"nested.xlsx",
         "20 million nested elements",
         {book,
          rels,
          {QStringLiteral("xl/worksheets/sheet1.xml"), sheetHead + header + "<row r=\"2\">",
           QByteArray("<x>").repeated(1 << 20), "</row>" + sheetTail, 20}},
         true},
        {"named.xlsx",
         "20,000 rows without a number naming one 60 KB text (dry run)",
         {book, rels, sheetOf(named), sixty},
         true},
        {"numbered.xlsx", "the same rows numbered", {book, rels, sheetOf(numbered), sixty}, false},
    };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    QString database, keep;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rows") rows = args[i + 1].toInt();
        if (args[i] == u"--database") database = args[i + 1];
        if (args[i] == u"--keep") keep = args[i + 1];
    }
    if (rows < 1) return 2;
    QTemporaryDir temp;
    const QDir dir(keep.isEmpty() ? temp.path() : keep);

    std::printf("building a register of %d rows...\n", rows);
    const documents::ExportSheet sheet = makeSheet(rows);
    std::vector<qsizetype> all(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        all[size_t(i)] = i;
    int failures = 0;
    const auto freshDatabase = [&](const QString &db) {
        QFile::remove(db);
        QProcess addUser;
        addUser.start(serverBinary(), {"add-user", "--database", db, "--phone", "9800000009",
                                       "--name", "Bench Admin", "--department-id", "4", "--admin"});
        addUser.write("bench-password\n");
        addUser.closeWriteChannel();
        if (addUser.waitForFinished(60000) && addUser.exitCode() == 0) return true;
        std::fprintf(stderr, "add-user failed: %s\n", addUser.readAllStandardError().constData());
        return false;
    };
    for (const QString name : {QStringLiteral("register.csv"), QStringLiteral("register.xlsx"),
                               QStringLiteral("shared.xlsx")}) {
        const QString file = dir.filePath(name);
        const QString small = dir.filePath(QStringLiteral("one-") + name);
        if (name == u"shared.xlsx") {
            const QString inlined = dir.filePath(QStringLiteral("register.xlsx"));
            const QString inlinedSmall = dir.filePath(QStringLiteral("one-register.xlsx"));
            if (!withSharedStrings(inlined, file) || !withSharedStrings(inlinedSmall, small)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        } else {
            documents::writeExport(file, sheet, all);
            documents::writeExport(small, sheet, {0});
        }
        const qint64 size = QFileInfo(file).size();
        const QString db =
            database.isEmpty() ? dir.filePath(name + QStringLiteral(".sqlite")) : database;
        if (!freshDatabase(db)) return 1;
        const Run base = runImport({"import", "--database", db, "--kind", "darta", "--input", small,
                                    "--user", "9800000009", "--dry-run"});
        const Run r = runImport({"import", "--database", db, "--kind", "darta", "--input", file,
                                 "--user", "9800000009"});
        const auto mb = [](long kb) { return double(kb) / 1024.0; };
        const auto times = [size](long kb) { return double(kb) * 1024.0 / double(size); };
        std::printf("%-14s one row: peak memory %.1f MB (its own at most %.1f MB, the "
                    "program's mapped files at most %.1f MB)\n",
                    qPrintable(name), mb(base.peakKb), mb(base.ownPeakKb), mb(base.filesPeakKb));
        std::printf("%-14s %d rows: peak memory %.1f MB = %.2f x the file (mapped files at most "
                    "%.1f MB); %.1f MB above the one-row import = %.2f x the file\n",
                    qPrintable(name), rows, mb(r.peakKb), times(r.peakKb), mb(r.filesPeakKb),
                    mb(r.peakKb - base.peakKb), times(r.peakKb - base.peakKb));
        const bool ok = r.exitCode == 0 && r.seconds < 30.0 && times(r.ownPeakKb) < 3.0;
        failures += !ok;
        std::printf("%-14s %d rows, %.1f MB: import %.2f s (target < 30 s), its own memory at "
                    "most %.1f MB = %.2f x the file (target < 3 x), exit %d: %s\n",
                    qPrintable(name), rows, double(size) / 1e6, r.seconds, mb(r.ownPeakKb),
                    times(r.ownPeakKb), r.exitCode, ok ? "met" : "NOT MET");
        std::fflush(stdout);
    }
    // Files made to exhaust the import: each ends with exit 1 and a reason (standard error),
    // its own memory under 3 times the file plus 64 MB, and no database grown by it.
    for (const Hostile &h : hostileFiles()) {
        const QString file = dir.filePath(QString::fromLatin1(h.name));
        if (!writeWorkbook(file, h.parts)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        const qint64 size = QFileInfo(file).size();
        const QString db = dir.filePath(QStringLiteral("hostile.sqlite"));
        if (!freshDatabase(db)) return 1;
        const qint64 dbBefore = QFileInfo(db).size();
        QStringList args = {"import",  "--database", db,       "--kind",    "darta",
                            "--input", file,         "--user", "9800000009"};
        if (h.dryRun) args << "--dry-run";
        const Run r = runImport(args);
        const double ownMb = double(r.ownPeakKb) / 1024.0;
        const double limitMb = 3.0 * double(size) / (1 << 20) + 64.0;
        const qint64 grown = QFileInfo(db).size() - dbBefore;
        const bool ok = r.exitCode == 1 && ownMb < limitMb && grown < (64 << 20);
        failures += !ok;
        std::printf("%-14s %s, file %.2f MB: exit %d in %.2f s, its own memory at most %.1f MB "
                    "(target < 3 x the file + 64 MB = %.1f MB), database grown %.1f MB: %s\n",
                    h.name, h.what, double(size) / 1e6, r.exitCode, r.seconds, ownMb, limitMb,
                    double(grown) / 1e6, ok ? "met" : "NOT MET");
        std::fflush(stdout);
        QFile::remove(file);
    }
    // A CSV of 100 MB whose quoted field never closes: read in one pass, refused with the line
    // the quote opens on.
    {
        const QString file = dir.filePath(QStringLiteral("unclosed.csv"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write("दर्ता नं,विषय,आ.व.\n1,ok,2079/80\n2,\"");
        const QByteArray mb(1 << 20, 'q');
        for (int i = 0; i < 100; ++i)
            f.write(mb);
        f.close();
        const qint64 size = QFileInfo(file).size();
        const QString db = dir.filePath(QStringLiteral("hostile.sqlite"));
        if (!freshDatabase(db)) return 1;
        const Run r = runImport({"import", "--database", db, "--kind", "darta", "--input", file,
                                 "--user", "9800000009", "--dry-run"});
        const double ownMb = double(r.ownPeakKb) / 1024.0;
        const double limitMb = 3.0 * double(size) / (1 << 20) + 64.0;
        const bool ok = r.exitCode == 1 && r.seconds < 30.0 && ownMb < limitMb;
        failures += !ok;
        std::printf("%-14s a quoted field of 100 MB never closed, file %.1f MB: exit %d in %.2f s "
                    "(target < 30 s), its own memory at most %.1f MB (target < %.1f MB): %s\n",
                    "unclosed.csv", double(size) / 1e6, r.exitCode, r.seconds, ownMb, limitMb,
                    ok ? "met" : "NOT MET");
        QFile::remove(file);
    }
    return failures ? 1 : 0;
}
