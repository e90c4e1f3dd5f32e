/*
 * Loads both registers, shows the rows chosen by fiscal year and search in a table, and writes
 * those rows to a file. runLoad() fetches and sorts the lists, prepare() works out the cells of
 * the selected register once the page is shown, and runExport() asks for a path and writes.
 * Sorting, cell preparation and writing run on worker threads, while members change only between
 * awaits. Each register keeps its list, sheet and choice together, and a sheet is valid only for
 * the list it was made from.
 */
#include "excelexportcontroller.h"

#include "appservices.h"
#include "base/serviceerror.h"
#include "documents/spreadsheetfile.h"
#include "filedialogs.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcExcelExport, "dc.excelexport")

namespace {

const QString kNothingToExport = QStringLiteral("निर्यात गर्न कुनै विवरण छैन।");
const QString kSaveTitle = QStringLiteral("एक्सेल फाइल सुरक्षित गर्नुहोस् (Save Excel File)");
const QString kSaved = QStringLiteral("फाइल सफलतापूर्वक डाउनलोड गरियो: ");
const QString kExportFailed = QStringLiteral("निर्यात गर्दा त्रुटि: ");

using SheetPtr = std::shared_ptr<const documents::ExportSheet>;

// The format is chosen by the filter (a bare name gets its extension) or by
// the name typed.
QStringList exportFilters()
{
    return {QStringLiteral("CSV (*.csv)"), QStringLiteral("Excel (*.xlsx)")};
}

// Works on its own copy of the list and returns a sheet that is const from then on, so the table
// and a writing worker can read it at the same time.
SheetPtr prepareSheet(const RecordList &list)
{
    return std::make_shared<const documents::ExportSheet>(documents::ExportSheet::fromList(list));
}

// Runs on a worker thread; the error text, or empty.
QString writeExportFile(const QString &path, const SheetPtr &sheet,
                        const std::vector<qsizetype> &rows)
{
    // An exception is turned into its text here, so the awaiting coroutine has a single result to
    // test.
    try {
        documents::writeExport(path, *sheet, rows);
        return {};
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

void ExportTableModel::reset(SheetPtr sheet, std::vector<qsizetype> rows)
{
    // Sheet and rows change together inside one reset, because the row numbers are meaningful only
    // for their own sheet.
    beginResetModel();
    m_sheet = std::move(sheet);
    m_rows = std::move(rows);
    endResetModel();
}

int ExportTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ExportTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : documents::kExportColumnCount;
}

QVariant ExportTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || !m_sheet ||
        size_t(index.row()) >= m_rows.size())
        return {};
    // m_rows maps a table row to a sheet row: with rows {4, 9}, table row 1 shows sheet row 9.
    return m_sheet->tableText(m_rows[size_t(index.row())], index.column());
}

QVariant ExportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= documents::kExportColumnCount)
        return {};
    return documents::exportHeaders()[size_t(section)];
}

QHash<int, QByteArray> ExportTableModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}};
}

ExcelExportController::ExcelExportController(QObject *parent)
    : QObject(parent), m_load([this] { loadData(); }, this)
{
    // A change in the load's state is one of the two causes of the loading flag; updateLoading()
    // joins it with the preparation of cells.
    connect(&m_load, &ListLoad::stateChanged, this, &ExcelExportController::updateLoading);
}

void ExcelExportController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
    m_load.servicesSet(m_services);
}

void ExcelExportController::componentComplete()
{
    m_load.completed();
}

void ExcelExportController::setSelected(RegisterKind kind)
{
    if (m_selected == kind) return;
    m_selected = kind;
    emit kindChanged();
    // The table must switch to the other register's rows first; updateLoading() then starts
    // preparing its cells if they are missing.
    updateCurrent();
    updateLoading();
}

void ExcelExportController::setShown(bool shown)
{
    if (m_shown == shown) return;
    m_shown = shown;
    emit shownChanged();
    updateLoading();
}

void ExcelExportController::setSearchText(const QString &text)
{
    if (m_searchText == text) return;
    m_searchText = text;
    emit searchTextChanged();
    // Both registers take the query, so the search still holds after switching between them.
    m_dartas.choice.setQuery(text);
    m_chalanis.choice.setQuery(text);
    updateCurrent();
}

void ExcelExportController::setFiscalYearIndex(int index)
{
    if (fiscalYearIndex() == index) return;
    // Only the selected register changes; the other keeps its own fiscal year.
    registerOf(m_selected).choice.setFiscalYearIndex(index);
    updateCurrent();
}

QStringList ExcelExportController::headers() const
{
    const auto &h = documents::exportHeaders();
    return QStringList(h.begin(), h.end());
}

QString ExcelExportController::loadFailureText(const QString &errorText)
{
    return isNetworkFailure(errorText) ? QStringLiteral("Network connection failed.")
                                       : QStringLiteral("Failed to load data. Please try again.");
}

QString ExcelExportController::defaultFileName(RegisterKind kind, qint64 msecsSinceEpoch)
{
    // Darta at 1700000000000 gives "Darta_Export_1700000000000.csv".
    return (kind == RegisterKind::Chalani ? QStringLiteral("Chalani") : QStringLiteral("Darta")) +
           QStringLiteral("_Export_") + QString::number(msecsSinceEpoch) + QStringLiteral(".csv");
}

void ExcelExportController::updateCurrent()
{
    const Tab &r = registerOf(m_selected);
    // m_current is filled even while the sheet is missing, so an export can start before the table
    // has anything to show.
    m_current = r.choice.rows();
    // The table has rows once their cells are prepared.
    m_table.reset(r.sheet, r.sheet ? m_current : std::vector<qsizetype>());
    emit currentChanged();
}

void ExcelExportController::updateLoading()
{
    Tab &r = registerOf(m_selected);
    // The preparing flag keeps repeated calls from starting a second worker for the same list, and
    // a register that is not shown costs no work.
    if (m_shown && m_haveLists && !r.sheet && !r.preparing) prepare(m_selected);
    // Read again: cells ready before prepare() awaited them were stored
    // (and loading cleared) within that call.
    setLoading(m_load.state() == ListLoad::State::Loading || (m_shown && m_haveLists && !r.sheet));
}

QCoro::Task<> ExcelExportController::prepare(RegisterKind kind)
{
    QPointer<ExcelExportController> self(this);
    registerOf(kind).preparing = true;
    // This copy also identifies the fetch: comparing its shared data with the stored list after
    // the await tells whether the list was replaced.
    const RecordList list = registerOf(kind).list;
    // The cells are worked out once per fetch, off the UI thread.
    QFuture<SheetPtr> preparing = QtConcurrent::run(prepareSheet, list);
    SheetPtr sheet = co_await preparing;
    if (!self) co_return;
    Tab &r = registerOf(kind);
    // The preparing flag is left alone here, since runLoad() cleared it with the new list and it
    // may by now belong to a newer preparation.
    if (!r.list.sharesDataWith(list)) co_return; // a newer fetch replaced the list meanwhile
    r.preparing = false;
    // runExport() may have stored a sheet for this list during the await; that one is kept.
    if (!r.sheet) r.sheet = std::move(sheet);
    // The user may have switched registers meanwhile; the table is then left as it is and the
    // sheet waits for its register to be selected.
    if (kind == m_selected) updateCurrent();
    updateLoading();
}

void ExcelExportController::setLoading(bool loading)
{
    if (m_loading == loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void ExcelExportController::setExporting(bool exporting)
{
    if (m_exporting == exporting) return;
    m_exporting = exporting;
    emit exportingChanged();
}

void ExcelExportController::loadData()
{
    // The returned task is not kept: a QCoro coroutine starts at once and runs on without it.
    runLoad(m_load.begin());
}

QCoro::Task<> ExcelExportController::runLoad(ListLoad::Ticket ticket)
{
    if (!m_services) {
        m_load.fail(ticket, QStringLiteral("No services"));
        co_return;
    }
    RegisterLists &lists = m_services->registerLists();
    // Both fetches run at once; the page waits for both.
    QCoro::Task<RecordList> dartaFetch = lists.load(RegisterKind::Darta, ticket.first());
    // Started before the first await, otherwise the second fetch would begin only after the first
    // had ended.
    QCoro::Task<RecordList> chalaniFetch = lists.load(RegisterKind::Chalani, ticket.first());
    std::optional<QString> failure;
    RecordList dartas, chalanis;
    views::RegisterOrder dartaOrder, chalaniOrder;
    try {
        dartas = co_await dartaFetch;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    try {
        // Awaited even when the first fetch failed; if both fail, the first error is the one
        // reported.
        chalanis = co_await chalaniFetch;
    } catch (const std::exception &e) {
        if (!failure) failure = QString::fromUtf8(e.what());
    }
    if (!failure) {
        // Sorting a large register takes longer than a frame.
        QFuture<views::RegisterOrder> ordering =
            QtConcurrent::run(views::registerOrder, dartas, RecordList::DartaNumber);
        dartaOrder = co_await ordering;
        // After an await, members are not touched until the ticket is found current, so an
        // outdated load ends without storing anything.
        if (!ticket.current()) co_return;
        ordering = QtConcurrent::run(views::registerOrder, chalanis, RecordList::ChalaniNumber);
        chalaniOrder = co_await ordering;
    }
    if (!ticket.current()) co_return;
    // A failed load returns before any register is assigned, so lists and sheets from an earlier
    // load stay usable.
    if (failure) {
        qCInfo(lcExcelExport) << "load failed:" << *failure;
        m_load.fail(ticket, *failure);
        emit notice(loadFailureText(*failure), false);
        co_return;
    }
    // The chosen fiscal years and the search stay.
    m_dartas.choice.setList(dartas, RecordList::DartaNumber, std::move(dartaOrder));
    m_chalanis.choice.setList(chalanis, RecordList::ChalaniNumber, std::move(chalaniOrder));
    m_dartas.choice.setQuery(m_searchText);
    m_chalanis.choice.setQuery(m_searchText);
    m_dartas.list = std::move(dartas);
    // The old sheet's cells belong to the replaced list. Clearing the preparing flag as well lets
    // updateLoading() start on the new list even if a worker is still busy with the old one.
    m_dartas.sheet = nullptr;
    m_dartas.preparing = false;
    m_chalanis.list = std::move(chalanis);
    m_chalanis.sheet = nullptr;
    m_chalanis.preparing = false;
    m_haveLists = true;
    updateCurrent();
    // The load's end prepares the shown register's cells (updateLoading).
    m_load.succeed(ticket, m_dartas.list.isEmpty() && m_chalanis.list.isEmpty());
}

void ExcelExportController::exportToExcelCSV()
{
    if (m_exporting) return;
    // Tests the chosen rows and not the table, which is empty until its cells are prepared.
    if (m_current.empty()) {
        emit notice(kNothingToExport, false);
        return;
    }
    const Tab &r = registerOf(m_selected);
    setExporting(true);
    // List, sheet and rows are passed by value, so a new search, another register or a reload
    // while the dialog is open does not change what is written.
    runExport(m_selected, r.list, r.sheet, m_current);
}

QCoro::Task<> ExcelExportController::runExport(RegisterKind kind, RecordList list, SheetPtr sheet,
                                               std::vector<qsizetype> rows)
{
    // The page may be destroyed during the dialog, the preparation or the writing, so this is
    // tested after each await.
    QPointer<ExcelExportController> self(this);
    QPointer<AppServices> services = m_services;
    QString failure;
    QString path;
    if (!services || !services->fileDialogs()) {
        failure = QString::fromLatin1("No file dialog is available.");
    } else {
        const QString proposed = defaultFileName(kind, QDateTime::currentMSecsSinceEpoch());
        const QStringList filters = exportFilters();
        auto asking = services->fileDialogs()->getSaveFileName(kSaveTitle, proposed, filters);
        path = co_await asking;
        if (!self) co_return;
        // Without a path the export ends silently; the flag must still be cleared, or
        // exportToExcelCSV() would refuse every later call.
        if (path.isEmpty()) {
            setExporting(false);
            co_return;
        }
        if (!sheet) {
            // A register not shown yet: its cells are prepared now, and kept.
            QFuture<SheetPtr> preparing = QtConcurrent::run(prepareSheet, list);
            sheet = co_await preparing;
            if (!self) co_return;
            Tab &r = registerOf(kind);
            // The sheet is kept only if its list is still the stored one. The export goes on with
            // it either way, since its rows were chosen from the same list.
            if (!r.sheet && r.list.sharesDataWith(list)) {
                r.sheet = sheet;
                if (kind == m_selected) updateCurrent();
                updateLoading();
            }
        }
        QFuture<QString> writing = QtConcurrent::run(writeExportFile, path, sheet, rows);
        failure = co_await writing;
        if (!self) co_return;
    }
    setExporting(false);
    if (failure.isEmpty()) {
        emit notice(kSaved + path, true);
    } else {
        qCWarning(lcExcelExport) << "export failed:" << failure;
        // The error's text names where it could not write.
        emit notice(kExportFailed +
                        (path.isEmpty() ? failure : FileDialogs::cannotWriteText(path, failure)),
                    false);
    }
}
