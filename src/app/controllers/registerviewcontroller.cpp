/*
 * Drives the page of one register: records come from the services' register lists, are sorted on a
 * worker thread and go into a RegisterModel, which applies the search, year and direction. The
 * load's state and the model's count together decide what the content area shows, so changes in
 * either are passed on as this class's signals. Two coroutines fill the model: runLoad() replaces
 * the whole list, and follow() merges a list that changed after it was loaded.
 */
#include "registerviewcontroller.h"

#include "appservices.h"

#include "calendar/bscalendar.h"
#include "views/recordchoice.h"
#include "views/registerorder.h"

#include "base/offthread.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcRegisterView, "dc.registerview")

RegisterViewController::RegisterViewController(QObject *parent)
    : QObject(parent), m_table(&RegisterTable::of(RegisterKind::Darta)),
      m_load([this] { refresh(); }, this)
{
    connect(&m_model, &RegisterModel::countChanged, this, &RegisterViewController::contentChanged);
    connect(&m_model, &RegisterModel::countChanged, this,
            &RegisterViewController::countTextChanged);
    // The index is a position in the list of years, so it has to be read again whenever that list
    // changes.
    connect(&m_model, &RegisterModel::fiscalYearsChanged, this, [this] {
        emit fiscalYearsChanged();
        emit fiscalYearIndexChanged();
    });
    connect(&m_load, &ListLoad::stateChanged, this, [this] {
        emit contentChanged();
        emit countTextChanged();
        emit updatingChanged();
    });
}

// The old connections are cut first, or the former services' lists would go on calling follow().
// m_load is told last, when m_services and the new connections are already in place.
void RegisterViewController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    disconnect(m_listsChanged);
    disconnect(m_listsUpdating);
    if (m_services) {
        RegisterLists *lists = &m_services->registerLists();
        m_listsChanged = connect(lists, &RegisterLists::listChanged, this,
                                 [this](RegisterKind kind) { follow(kind); });
        m_listsUpdating = connect(lists, &RegisterLists::updatingChanged, this,
                                  &RegisterViewController::updatingChanged);
    }
    emit servicesChanged();
    m_load.servicesSet(m_services);
}

void RegisterViewController::setKind(Register::Kind kind)
{
    if (this->kind() == kind) return;
    m_table = &RegisterTable::of(kind);
    m_model.setTable(m_table->traits);
    emit registerChanged();
    emit contentChanged();
    // A page is one register for its whole life; a change before the first
    // load simply loads the right one.
    if (m_load.started()) refresh();
}

void RegisterViewController::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query) return;
    m_searchQuery = query;
    m_model.setQuery(query);
    emit searchQueryChanged();
    // Needed even when the rows stay the same: typing one blank filters nothing but changes
    // emptyMessage().
    emit contentChanged();
}

void RegisterViewController::setIsTableView(bool table)
{
    if (m_isTableView == table) return;
    m_isTableView = table;
    emit isTableViewChanged();
    emit contentChanged();
}

void RegisterViewController::setNewestFirst(bool newest)
{
    if (newestFirst() == newest) return;
    m_model.setNewestFirst(newest);
    emit newestFirstChanged();
}

QStringList RegisterViewController::fiscalYearLabels() const
{
    return views::fiscalYearLabels(m_model.fiscalYears());
}

// Index 0 is every year, which the model knows as -1, hence the shift by one. With three years, 2
// selects the model's year 1, 3 is the last valid index, and 4 or -1 falls back to 0.
void RegisterViewController::setFiscalYearIndex(int index)
{
    if (index < 0 || index > qsizetype(m_model.fiscalYears().size())) index = 0;
    if (fiscalYearIndex() == index) return;
    m_model.setFiscalYear(index - 1);
    emit fiscalYearIndexChanged();
}

void RegisterViewController::setNepaliDigits(bool nepali)
{
    if (m_nepaliDigits == nepali) return;
    m_nepaliDigits = nepali;
    emit countTextChanged();
}

QString RegisterViewController::countText() const
{
    if (m_load.state() != ListLoad::State::Ready && m_load.state() != ListLoad::State::Empty)
        return {};
    const QString text = QStringLiteral("%1 / %2").arg(m_model.count()).arg(m_model.list().size());
    return m_nepaliDigits ? bs::toDevanagariDigits(text) : text;
}

RegisterViewController::Content RegisterViewController::content() const
{
    switch (m_load.state()) {
    case ListLoad::State::Loading:
        return Content::Spinner;
    case ListLoad::State::Failed:
        return Content::Error;
    case ListLoad::State::Empty:
    case ListLoad::State::Ready:
        break;
    }
    // The count decides, not the load's state: filters can leave a Ready list without rows, and
    // follow() can add rows while the state still reads Empty.
    if (m_model.count() == 0) return Content::Empty;
    return m_isTableView ? Content::Table : Content::Cards;
}

QString RegisterViewController::emptyMessage() const
{
    // Chosen by the text as typed: a query of blanks filters nothing but
    // still counts as a search.
    return m_searchQuery.isEmpty() ? m_table->emptyWithoutSearch : m_table->emptyWithSearch;
}

void RegisterViewController::componentComplete()
{
    m_load.completed();
}

void RegisterViewController::refresh()
{
    runLoad(m_load.begin(), m_table->traits.kind);
}

// The ticket is tested after each wait, because a newer refresh() may have begun and its result
// must not be overwritten. The kind is a parameter so that fetching and sorting agree even if
// setKind() swaps m_table during a wait.
QCoro::Task<> RegisterViewController::runLoad(ListLoad::Ticket ticket, RegisterKind kind)
{
    if (!m_services) {
        m_load.fail(ticket, QStringLiteral("No services"));
        co_return;
    }
    try {
        auto fetching = m_services->registerLists().load(kind, ticket.first());
        RecordList list = co_await fetching;
        if (!ticket.current()) co_return;
        // Sorting a large register takes longer than a frame.
        auto ordering =
            QtConcurrent::run(views::registerOrder, list, registerTraits(kind).numberField);
        views::RegisterOrder order = co_await ordering;
        if (!ticket.current()) co_return;
        // Read before the list is moved from on the next line.
        const bool empty = list.isEmpty();
        m_model.setList(std::move(list), std::move(order));
        m_load.succeed(ticket, empty);
    } catch (const std::exception &e) {
        if (!ticket.current()) co_return;
        // The page shows its own fixed text, never the failure's message.
        qCInfo(lcRegisterView) << "register load failed:" << e.what();
        m_load.fail(ticket, QString::fromUtf8(e.what()));
    }
}

int RegisterViewController::gridColumns(qreal width)
{
    if (width > 1000) return 3;
    if (width > 650) return 2;
    return 1;
}

// With columns 900 wide, a window of 1000 gives max(900, 680) = 900, and one of 1400 gives 1080.
qreal RegisterViewController::tableWidth(qreal windowWidth, qreal columnsWidth)
{
    return std::max(columnsWidth, windowWidth - 320);
}

bool RegisterViewController::updating() const
{
    const bool shown =
        m_load.state() == ListLoad::State::Ready || m_load.state() == ListLoad::State::Empty;
    return shown && m_services && m_services->registerLists().updating(m_table->traits.kind);
}

void RegisterViewController::setFirstVisibleRow(int row)
{
    if (m_firstVisibleRow == row) return;
    m_firstVisibleRow = row;
    emit firstVisibleRowChanged();
    // Scrolled up to the new records: the chip has done its work.
    if (row <= 0) setNewRecords(0);
}

QString RegisterViewController::newRecordsText(int count)
{
    if (count <= 0) return {};
    return bs::toDevanagariDigits(QString::number(count)) + QStringLiteral(" नयाँ (") +
           QString::number(count) + QStringLiteral(" new)");
}

void RegisterViewController::setNewRecords(int count)
{
    if (m_newRecords == count) return;
    m_newRecords = count;
    emit newRecordsChanged();
}

void RegisterViewController::showNewRecords()
{
    setNewRecords(0);
    emit positionAt(0);
}

// One run works at a time. A change that arrives during the wait only sets m_followAgain, and the
// loop then takes the current list once more, so several quick changes cost one extra pass.
// Changes to the other register are ignored.
QCoro::Task<> RegisterViewController::follow(RegisterKind kind)
{
    if (!m_services || kind != m_table->traits.kind) co_return;
    if (m_following) {
        m_followAgain = true;
        co_return;
    }
    QPointer<RegisterViewController> self(this);
    m_following = true;
    do {
        m_followAgain = false;
        // A load under way brings the current list itself.
        if (m_load.state() != ListLoad::State::Ready && m_load.state() != ListLoad::State::Empty)
            break;
        const RecordList list = m_services->registerLists().current(kind);
        if (list.sharesDataWith(m_model.list())) break;
        // The worker gets this snapshot and the list by value, so it doesn't touch the model while
        // the page uses it.
        const RegisterModel::Shown shown = m_model.shown();
        const RecordList::Field numberField = registerTraits(kind).numberField;
        auto preparing = offthread::run([shown, list, numberField] {
            return RegisterModel::prepareUpdate(shown, list,
                                                views::registerOrder(list, numberField));
        });
        RegisterModel::Update update = co_await preparing;
        // The page may have been closed during the wait, so no member is used before this test.
        if (!self) co_return;
        // A load begun during the wait brings its own list, so the prepared update is dropped.
        if (m_load.state() != ListLoad::State::Ready && m_load.state() != ListLoad::State::Empty)
            break;
        const bool atTop = m_firstVisibleRow <= 0;
        int first = m_firstVisibleRow;
        // `first` goes in as the row at the top and is afterwards the row to scroll to. The
        // returned number adds to the chip: with 2 records still unseen and 3 more above, it shows
        // 5.
        const int above = m_model.applyUpdate(std::move(update), &first);
        emit contentChanged();
        emit countTextChanged();
        if (atTop) {
            emit positionAt(0); // the clerk at the top sees the new records there
        } else {
            // The rows the clerk was reading stay where they were.
            if (above > 0) setNewRecords(m_newRecords + above);
            emit positionAt(first);
        }
    } while (m_followAgain);
    if (self) m_following = false;
}
