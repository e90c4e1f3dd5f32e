// Letter and export figures for a register of 100,000 records (generated
// here: Devanagari texts, ISO dates with and without a zone, nested
// createdBy and department objects), read in the Nepal time zone as an
// office's machine would:
//   - the column rules once per fetch (the prepared sheet);
//   - the CSV: building and writing the file against a plain write of the
//     same bytes;
//   - the XLSX: our writer against libxlsxwriter's own minimum for the same
//     cells (constant-memory mode, the prepared C strings written directly);
//   - the export search over the four keys (what one keystroke costs);
//   - one Word letter from the packaged template.
// Each figure is the best of several runs.
#include "documents/exportcolumns.h"
#include "documents/spreadsheetfile.h"
#include "documents/wordletter.h"
#include "documents/xlsxwriterapi.h"
#include "records/recordlist.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <time.h>
#include <unistd.h>

namespace {

QByteArray makeRegister(int count)
{
    const QByteArray subjects[] = {
        QStringLiteral("आर्थिक वर्ष २०८१/८२ को बजेट कार्यान्वयन सम्बन्धमा \\\"तत्काल\\\" जानकारी").toUtf8(),
        QStringLiteral("वडा कार्यालयको भवन मर्मत, निर्माण सामग्री खरिद गर्ने सम्बन्धी पत्र").toUtf8(),
        QStringLiteral("सामाजिक सुरक्षा भत्ता वितरण तथा लाभग्राहीको विवरण अद्यावधिक गर्ने बारे").toUtf8(),
    };
    const QByteArray office = QStringLiteral("काठमाडौं महानगरपालिका, वडा नं. ").toUtf8();
    const QByteArray remark = QStringLiteral("तत्काल कारबाहीका लागि सम्बन्धित शाखामा पठाइयो").toUtf8();
    const QByteArray clerk = QStringLiteral("सीता श्रेष्ठ").toUtf8();
    const QByteArray dept = QStringLiteral("प्रशासन शाखा").toUtf8();
    QByteArray out;
    out.reserve(qsizetype(count) * 900);
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        const int day = 1 + i % 28, month = 1 + i % 12;
        char date[32], stamp[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2020 + i % 5, month, day);
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", 2020 + i % 5,
                      month, day, i % 24, i % 60, (i * 7) % 60);
        out += "{\"id\":" + QByteArray::number(i + 1) +
               ",\"dartaNumber\":" + QByteArray::number(i + 1) + ",\"subject\":\"" +
               subjects[i % 3] + "\",\"documentDate\":\"" + date + "\",\"receiverInfo\":\"" +
               office + QByteArray::number(i % 32 + 1) + "\",\"receiverName\":\"" + clerk +
               "\",\"documentType\":\"पत्र\",\"isConfidential\":false,\"remarks\":\"" + remark +
               "\",\"attachedFile\":\"C:\\\\Users\\\\clerk\\\\scan" + QByteArray::number(i) +
               ".pdf\",\"financialYear\":\"२०८१/८२\",\"createdBy\":{\"id\":3,\"name\":\"" + clerk +
               "\"},\"department\":{\"id\":4,\"name\":\"" + dept + "\"},\"createdAt\":\"" + stamp +
               "\",\"updatedAt\":\"" + date + "T10:15:00\"}";
    }
    out += ']';
    return out;
}

double bestMs(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void plainWrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
    f.close();
}

// libxlsxwriter alone: the same cells, constant-memory mode, from C strings
// made beforehand.
void xlsxMinimum(const QString &path, const std::vector<std::string> &cells)
{
    const documents::XlsxApi &api = documents::xlsxApi();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *wb = api.workbookNewOpt(name.constData(), &options);
    lxw_worksheet *ws = api.addWorksheet(wb, nullptr);
    const auto &headers = documents::exportHeaders();
    for (int c = 0; c < documents::kExportColumnCount; ++c)
        api.writeString(ws, 0, lxw_col_t(c), headers[size_t(c)].toUtf8().constData(), nullptr);
    for (size_t k = 0; k < cells.size(); ++k)
        api.writeString(ws, lxw_row_t(1 + k / documents::kExportColumnCount),
                        lxw_col_t(k % documents::kExportColumnCount), cells[k].c_str(), nullptr);
    if (api.workbookClose(wb) != LXW_NO_ERROR) std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    // Dates without a zone are read in local time; an office's machine is in Nepal.
    setenv("TZ", "Asia/Kathmandu", 1);
    tzset();
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;

    const QByteArray json = makeRegister(count);
    QElapsedTimer t;
    t.start();
    const RecordList list = RecordList::fromJson(json);
    const double parseMs = t.nsecsElapsed() / 1e6;
    std::printf("register: %d records, %.1f MB of JSON, parsed in %.0f ms (TZ=%s)\n", count,
                json.size() / 1e6, parseMs, qgetenv("TZ").constData());

    documents::ExportSheet sheet;
    const double prepareMs = bestMs(3, [&] { sheet = documents::ExportSheet::fromList(list); });
    std::printf("column rules (prepared sheet, once per fetch, off the UI thread): %.0f ms "
                "(%.2f us per record)\n",
                prepareMs, prepareMs * 1000 / count);

    std::vector<qsizetype> rows;
    const double searchMs = bestMs(5, [&] { rows = documents::exportSearch(list, QString()); });
    std::vector<qsizetype> found;
    const double searchWordMs =
        bestMs(5, [&] { found = documents::exportSearch(list, QStringLiteral("भवन")); });
    std::printf("export search: all %.1f ms, one word %.1f ms (%zu found)\n", searchMs,
                searchWordMs, found.size());

    // CSV.
    QByteArray csv;
    const double buildMs = bestMs(5, [&] { csv = documents::buildCsv(sheet, rows); });
    const QString csvPath = dir.filePath(QStringLiteral("export.csv"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.csv"));
    // A plain write to a new file each time, as an export makes one.
    const double plainMs = bestMs(5, [&] {
        QFile::remove(plainPath);
        plainWrite(plainPath, csv);
    });
    const double atomicMs = bestMs(5, [&] { documents::writeFileAtomically(plainPath, csv); });
    // For comparison: the letters' atomic write (QSaveFile syncs the data to
    // the disk before it renames; the export does not), and a plain write
    // followed by a data sync.
    const double syncedMs = bestMs(5, [&] {
        QFile::remove(plainPath);
        QFile f(plainPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size()) std::abort();
        f.flush();
        fdatasync(f.handle());
        f.close();
    });
    const double csvMs = bestMs(5, [&] { documents::writeCsv(csvPath, sheet, rows); });
    QFile written(csvPath);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != csv) std::abort();
    std::printf("CSV: %.1f MB; built in memory %.1f ms; the export (built in pieces and written "
                "atomically) %.1f ms; plain write of the same bytes %.1f ms (synced atomic "
                "write, as the letters use, %.1f ms); ratio %.2f; plain write + data sync %.1f ms, "
                "ratio to that %.2f\n",
                csv.size() / 1e6, buildMs, csvMs, plainMs, atomicMs, csvMs / plainMs, syncedMs,
                csvMs / syncedMs);

    // XLSX.
    const QString xlsxPath = dir.filePath(QStringLiteral("export.xlsx"));
    const QString minimumPath = dir.filePath(QStringLiteral("minimum.xlsx"));
    std::vector<std::string> cells(rows.size() * documents::kExportColumnCount);
    for (size_t k = 0; k < cells.size(); ++k)
        sheet.rawCell(rows[k / documents::kExportColumnCount],
                      int(k % documents::kExportColumnCount), cells[k]);
    const double minimumMs = bestMs(3, [&] { xlsxMinimum(minimumPath, cells); });
    const double xlsxMs = bestMs(3, [&] { documents::writeXlsx(xlsxPath, sheet, rows); });
    std::printf("XLSX: %.1f MB; ours %.0f ms; libxlsxwriter minimum %.0f ms; ratio %.2f\n",
                QFileInfo(xlsxPath).size() / 1e6, xlsxMs, minimumMs, xlsxMs / minimumMs);

    // One letter.
    const Record record = list.record(0);
    const QByteArray tpl = documents::loadTemplate();
    double letterBest = 1e300, letterWorst = 0, letterSum = 0;
    const int letters = 200;
    for (int i = 0; i < letters; ++i) {
        QElapsedTimer lt;
        lt.start();
        const QByteArray docx = documents::generateWordBytesFrom(
            documents::loadTemplate(), RegisterKind::Darta, list.record(i));
        const double ms = lt.nsecsElapsed() / 1e6;
        if (docx.size() < tpl.size() / 2) std::abort();
        letterBest = std::min(letterBest, ms);
        letterWorst = std::max(letterWorst, ms);
        letterSum += ms;
    }
    QElapsedTimer at;
    at.start();
    const QByteArray viaTask = QCoro::waitFor(generateWordBytes(RegisterKind::Darta, record));
    const double asyncMs = at.nsecsElapsed() / 1e6;
    std::printf("letter: template %lld bytes; best %.2f ms, mean %.2f ms, worst %.2f ms over %d "
                "(target 10 ms); through the worker thread %.2f ms (%lld bytes)\n",
                qlonglong(tpl.size()), letterBest, letterSum / letters, letterWorst, letters,
                asyncMs, qlonglong(viaTask.size()));
    return 0;
}
