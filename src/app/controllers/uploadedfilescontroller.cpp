/*
 * Loads the entries of the uploaded files page and opens them. A load fetches the Darta and
 * Chalani lists side by side, has a worker thread gather their attachments and gives the result to
 * the model. Each load carries a ListLoad ticket, checked after the wait, so an outdated outcome
 * changes nothing. The model does the narrowing by search and fiscal year; its signals and the
 * load's are joined into shownChanged.
 */
#include "uploadedfilescontroller.h"

#include "appservices.h"
#include "attachments/attachment.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>

namespace {

// The end of one register's fetch: its list or its failure, and the place
// it finished in (0 first).
struct Settled
{
    std::optional<RecordList> list;
    std::exception_ptr failure;
    int finishedAs = -1;
};

// Keeps a failure in the result instead of letting it escape, so the caller can wait for both
// fetches and then compare them. The counter is shared by the two calls: if Chalani ends first it
// takes 0 and Darta takes 1.
QCoro::Task<Settled> settle(QCoro::Task<RecordList> fetch, std::shared_ptr<int> finished)
{
    Settled s;
    try {
        s.list = co_await fetch;
    } catch (...) {
        s.failure = std::current_exception();
    }
    s.finishedAs = (*finished)++;
    co_return s;
}

QString textOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

UploadedFilesController::UploadedFilesController(QObject *parent)
    : QObject(parent), m_load([this] { refresh(); }, this)
{
    connect(&m_load, &ListLoad::stateChanged, this, &UploadedFilesController::shownChanged);
    connect(&m_model, &UploadedFilesModel::countChanged, this,
            &UploadedFilesController::shownChanged);
    connect(&m_model, &UploadedFilesModel::fiscalYearsChanged, this,
            &UploadedFilesController::shownChanged);
}

QString UploadedFilesController::noMatchText() const
{
    // Files there are, but the search or the fiscal year keeps none.
    if (m_load.state() != ListLoad::State::Ready || m_model.files().empty() || m_model.count() > 0)
        return {};
    return QStringLiteral("कुनै फाइल भेटिएन (No files found)");
}

void UploadedFilesController::setFiscalYearIndex(int index)
{
    if (m_model.fiscalYearIndex() == index) return;
    m_model.setFiscalYearIndex(index);
    // The model signals only when its rows differ, so the new index is announced here even if the
    // same files stay shown.
    emit shownChanged();
}

void UploadedFilesController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
    m_load.servicesSet(m_services);
}

void UploadedFilesController::componentComplete()
{
    m_load.completed();
}

QCoro::Task<std::vector<attachments::UploadedFile>> UploadedFilesController::loadFiles(bool fresh)
{
    // Thrown inside a coroutine, this reaches the caller at its co_await, where runLoad turns it
    // into the load's failure.
    if (!m_services) throw std::runtime_error("No services");
    RegisterLists &lists = m_services->registerLists();
    auto finished = std::make_shared<int>(0);
    // Both requests are under way before either is waited for.
    const bool firstLoad = !fresh;
    QCoro::Task<Settled> dartas = settle(lists.load(RegisterKind::Darta, firstLoad), finished);
    QCoro::Task<Settled> chalanis = settle(lists.load(RegisterKind::Chalani, firstLoad), finished);
    Settled d = co_await dartas;
    Settled c = co_await chalanis;
    // With two failures the lower place wins: Darta at 1 and Chalani at 0 rethrows Chalani's.
    if (d.failure && c.failure)
        std::rethrow_exception(d.finishedAs < c.finishedAs ? d.failure : c.failure);
    if (d.failure) std::rethrow_exception(d.failure);
    if (c.failure) std::rethrow_exception(c.failure);
    // Ordering both registers takes longer than a frame.
    auto collecting = QtConcurrent::run(attachments::collectFiles, *d.list, *c.list);
    // QtConcurrent::run copies its arguments, so the worker has its own lists, and the event loop
    // stays free during the wait.
    co_return co_await collecting;
}

void UploadedFilesController::refresh()
{
    runLoad(m_load.begin());
}

QCoro::Task<> UploadedFilesController::runLoad(ListLoad::Ticket ticket)
{
    try {
        auto loading = loadFiles(!ticket.first());
        std::vector<attachments::UploadedFile> files = co_await loading;
        if (!ticket.current()) co_return;
        // Read before the move below, which leaves the vector without dependable contents.
        const bool empty = files.empty();
        m_model.setFiles(std::move(files));
        m_load.succeed(ticket, empty);
    } catch (...) {
        // An outdated load's failure must not replace what a newer one shows.
        if (!ticket.current()) co_return;
        m_load.fail(ticket, attachments::failureText(textOf(std::current_exception())));
    }
}

void UploadedFilesController::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query) return;
    m_searchQuery = query;
    m_model.setQuery(query);
    emit searchQueryChanged();
}

QString UploadedFilesController::openFile(int row)
{
    // The row counts shown entries, not all files; shownFile does no range check of its own.
    if (row < 0 || row >= m_model.count()) return attachments::openFailedMessage;
    Launcher *launcher = m_services ? m_services->launcher() : nullptr;
    if (launcher && attachments::openExternal(*launcher, m_model.shownFile(row).path)) return {};
    return attachments::openFailedMessage;
}
