/*
 * Lists the records of one register, makes a Word letter from a chosen one, writes it to the
 * documents folder, and can open it or save a copy. A load fetches and orders the list, then hands
 * it to WordModelRecords, whose rows are the records its search and fiscal year keep. The
 * controller holds the selected record by its place in the full list, because its row moves with
 * the filter. Loads and letters run as coroutines that carry a ticket and check it after waiting,
 * so that results for a replaced list are dropped. The letter's bytes and path are cleared by a
 * new load or a new letter, and set together when one has been written.
 */
#include "wordmodelcontroller.h"

#include "appservices.h"
#include "attachments/attachment.h"
#include "base/serviceerror.h"
#include "documents/filenames.h"
#include "documents/spreadsheetfile.h"
#include "documents/wordletter.h"
#include "filedialogs.h"
#include "letterfiles.h"

#include "calendar/isodate.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcWordModel, "dc.wordmodel")

namespace {

const QString kSeparator = QStringLiteral("  |  ");
const QString kLoadFailed = QStringLiteral("डेटा लोड गर्न सकिएन");
const QString kNoSubject = QStringLiteral("विषय छैन");
const QString kModelReady = QStringLiteral("मोडल तयार भयो");
const QString kNetworkFailed = QStringLiteral("इन्टरनेट जडान असफल भयो");
const QString kModelFailed = QStringLiteral("मोडल बनाउन सकिएन");
const QString kDownloadTitle = QStringLiteral("मोडल डाउनलोड गर्नुहोस् (Download Model)");
const QString kDownloaded = QStringLiteral("मोडल डाउनलोड भयो");

// Writes the file and flushes it to the disk; the error text, or empty.
QString writeModelFile(const QString &path, const QByteArray &bytes)
{
    // Runs on a worker thread for download(). Exceptions become text here, so the caller tells
    // success from failure by whether the string is empty.
    try {
        const QString folder = QFileInfo(path).absolutePath();
        // mkpath also succeeds when the folder is already there, so only a folder that cannot be
        // made ends here.
        if (!QDir().mkpath(folder))
            return QStringLiteral("Cannot create the folder %1").arg(folder);
        documents::writeFileAtomically(path, bytes);
        return {};
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// A date as the registers show it: the BS date of a readable ISO date,
// otherwise the text as held.
std::optional<QString> shownDate(std::optional<QString> date)
{
    // A text that looks like an ISO date but gives no BS date falls through and is returned as
    // held. A missing date stays empty, and the callers put a dash for it.
    if (date && bs::looksLikeIsoDate(*date))
        if (std::optional<QString> bsDate = bs::isoToBsText(*date)) return bsDate;
    return date;
}

} // namespace

void WordModelRecords::reset(const RecordList &list, RegisterKind kind, views::RegisterOrder order)
{
    // The list and its kind change between the two reset calls, so an attached view never reads
    // rows of the old list against the new one. The count is announced last, when rowCount()
    // already gives the new number.
    beginResetModel();
    m_choice.setList(list, registerTraits(kind).numberField, std::move(order));
    m_kind = kind;
    endResetModel();
    emit countChanged();
}

void WordModelRecords::rowsChanged()
{
    // The whole model is reset, not single rows: a new query or year can drop or bring back rows
    // anywhere, and the positions are numbered afresh.
    beginResetModel();
    endResetModel();
    emit countChanged();
}

void WordModelRecords::setQuery(const QString &query)
{
    if (m_choice.setQuery(query)) rowsChanged();
}

void WordModelRecords::setFiscalYearIndex(int index)
{
    if (m_choice.setFiscalYearIndex(index)) rowsChanged();
}

int WordModelRecords::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_choice.rows().size());
}

QVariant WordModelRecords::data(const QModelIndex &index, int role) const
{
    // Two numberings meet here: index.row() counts the rows shown, i counts the records of the
    // full list. If the rows shown are records 4 and 2, row 1 reads its texts from record 2 but
    // shows position 2.
    const qsizetype i = index.isValid() ? m_choice.recordAt(index.row()) : -1;
    if (i < 0) return {};
    const RecordList &list = m_choice.list();
    // The prepared view fields of the list: no record is parsed to draw a row.
    auto text = [&](RecordList::Field f) -> std::optional<QString> {
        return list.has(i, f) ? std::optional<QString>(list.text(i, f)) : std::nullopt;
    };
    const QString dash = QStringLiteral("-");
    switch (role) {
    case PositionRole:
        return index.row() + 1;
    case TitleRole:
    case Qt::DisplayRole: {
        const QString number = m_choice.numberText(i);
        return WordModelController::titleText(number.isEmpty() ? std::nullopt
                                                               : std::optional<QString>(number),
                                              text(RecordList::Subject));
    }
    case DetailRole:
        return shownDate(text(RecordList::DocumentDate)).value_or(dash) + kSeparator +
               text(RecordList::DocumentType).value_or(dash);
    default:
        return {};
    }
}

QHash<int, QByteArray> WordModelRecords::roleNames() const
{
    return {{PositionRole, "position"}, {TitleRole, "title"}, {DetailRole, "detail"}};
}

WordModelController::WordModelController(QObject *parent)
    : QObject(parent), m_load([this] { loadRecords(); }, this), m_letters(new LetterFiles(this))
{
    // Loading, the load error and the keep-or-replace question are read straight from these two
    // objects. Passing their signals on is what makes the bindings to those properties update.
    connect(&m_load, &ListLoad::stateChanged, this, &WordModelController::stateChanged);
    connect(m_letters, &LetterFiles::askingChanged, this, &WordModelController::stateChanged);
}

void WordModelController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
    m_load.servicesSet(m_services);
}

void WordModelController::componentComplete()
{
    m_load.completed();
}

QColor WordModelController::kindColour() const
{
    return RegisterTable::of(m_kind).accent;
}

QString WordModelController::recordTitle(RegisterKind kind, const Record &record)
{
    return titleText(documents::recordNumber(kind, record), records::textValue(record, "subject"));
}

QString WordModelController::titleText(const std::optional<QString> &number,
                                       const std::optional<QString> &subject)
{
    // With neither number nor subject the title is "-  |  विषय छैन", so a row is never blank.
    return number.value_or(QStringLiteral("-")) + kSeparator + subject.value_or(kNoSubject);
}

QString WordModelController::recordDetail(const Record &record)
{
    return shownDate(records::textValue(record, "documentDate")).value_or(QStringLiteral("-")) +
           kSeparator + records::textValue(record, "documentType").value_or(QStringLiteral("-"));
}

QString WordModelController::generationFailureText(const QString &errorText)
{
    // Only the wording of the error decides the message. The error text itself goes to the log,
    // not to the user.
    return isNetworkFailure(errorText) ? kNetworkFailed : kModelFailed;
}

void WordModelController::setSearchQuery(const QString &query)
{
    if (searchQuery() == query) return;
    m_records.setQuery(query);
    // Must follow the new query, since it searches the rows that query leaves.
    findSelectedRow();
    emit filterChanged();
}

void WordModelController::setFiscalYearIndex(int index)
{
    if (fiscalYearIndex() == index) return;
    m_records.setFiscalYearIndex(index);
    findSelectedRow();
    emit filterChanged();
}

void WordModelController::findSelectedRow()
{
    // Stays -1 when nothing is selected or the filter hides the record. With record 7 selected,
    // rows 9, 7, 4 give row 1; a search that leaves 9, 4 gives -1. m_selectedAt is not touched, so
    // clearing the search finds the row again and the letter stays available.
    int row = -1;
    const std::vector<qsizetype> &rows = m_records.choice().rows();
    if (m_selectedAt >= 0)
        if (const auto it = std::find(rows.begin(), rows.end(), m_selectedAt); it != rows.end())
            row = int(it - rows.begin());
    if (row == m_selectedIndex) return;
    m_selectedIndex = row;
    emit stateChanged();
}

void WordModelController::showMessage(const QString &text, bool error)
{
    emit notice(text, !error);
}

void WordModelController::choose(RegisterKind kind)
{
    // downloadModel() names the file by m_kind and the selected record together, so the register
    // must not change under a letter in the making.
    if (m_creating) return;
    if (m_kind != kind) {
        m_kind = kind;
        emit kindChanged();
    }
    loadRecords();
}

void WordModelController::loadRecords()
{
    m_letters->cancel(); // a letter waiting for its question is not written
    m_selectedIndex = -1;
    m_selectedAt = -1;
    m_selectedRecord = Record();
    m_modelBytes.clear();
    m_modelFile.clear();
    // Kept for createModel(), which ties a letter to the list it was chosen from. A letter still
    // being made holds the earlier ticket and finds it out of date.
    m_listTicket = m_load.begin();
    runLoad(m_listTicket, m_kind);
}

QCoro::Task<> WordModelController::runLoad(ListLoad::Ticket ticket, RegisterKind kind)
{
    if (!m_services) {
        // Without services the load ends as failed, so that the page does not stay at loading.
        m_load.fail(ticket, kLoadFailed);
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
        // Checked again because another load may have begun during the sorting.
        if (!ticket.current()) co_return;
        m_records.reset(list, kind, std::move(order));
        emit filterChanged();
        // Comes after the reset, so the rows are in place when the state changes. Empty here means
        // the register has no records, not that the filter hides them all.
        m_load.succeed(ticket, list.isEmpty());
    } catch (const std::exception &e) {
        // A late failure of a replaced load stays silent; it must not show as the error of the
        // newer one.
        if (!ticket.current()) co_return;
        qCInfo(lcWordModel) << "record load failed:" << e.what();
        m_load.fail(ticket, kLoadFailed);
    }
}

void WordModelController::createModel(int index)
{
    // During a load the model still holds the previous list, so a row picked then would not belong
    // to m_listTicket.
    if (m_creating || loading() || index < 0 || index >= m_records.rowCount()) return;
    m_creating = true;
    m_selectedIndex = index;
    m_selectedAt = m_records.choice().recordAt(index);
    m_selectedRecord = m_records.list().record(m_selectedAt);
    m_modelBytes.clear();
    m_modelFile.clear();
    emit stateChanged();
    create(m_listTicket, m_kind, m_selectedRecord);
}

QCoro::Task<> WordModelController::create(ListLoad::Ticket ticket, RegisterKind kind, Record record)
{
    // The controller or the services may be destroyed while this waits. Kind and record are
    // parameters by value for the same reason: they live in the coroutine, not in the caller.
    QPointer<WordModelController> self(this);
    QPointer<AppServices> services = m_services;
    QString failure;
    QByteArray bytes;
    QString path;
    try {
        auto generating = documents::generateWordBytes(kind, record);
        bytes = co_await generating;
        if (!self) co_return;
        if (!services) throw std::runtime_error("no services");
        const QString folder = services->documentsFolder();
        if (folder.isEmpty()) throw std::runtime_error("no documents folder");
        path = documents::pathInFolder(folder, documents::letterFileName(kind, record));
    } catch (const std::exception &e) {
        // The controller may already be gone here, so only a local is written; members are touched
        // after the check below.
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (!failure.isEmpty() || !ticket.current()) {
        // A stale ticket takes this way too, because finishCreating() is what clears m_creating.
        finishCreating(ticket, failure, {}, {});
        co_return;
    }
    // Asks first before replacing a file this client did not write.
    auto saving = m_letters->save(services, path, bytes, true);
    const LetterFiles::Outcome written = co_await saving;
    if (!self) co_return;
    if (written.cancelled || !ticket.current()) {
        // No failure and no path: the letter ends without any message.
        finishCreating(ticket, {}, {}, {});
        co_return;
    }
    // The path comes from the outcome, since keeping both files writes under another name than the
    // one proposed.
    finishCreating(ticket, written.failure, bytes, written.path);
}

bool WordModelController::askingKeepOrReplace() const
{
    return m_letters->asking();
}

QString WordModelController::existingFileName() const
{
    return m_letters->existingFileName();
}

void WordModelController::keepBoth()
{
    m_letters->keepBoth();
}

void WordModelController::replace()
{
    m_letters->replace();
}

void WordModelController::finishCreating(const ListLoad::Ticket &ticket, const QString &failure,
                                         const QByteArray &bytes, const QString &path)
{
    // For a replaced list nothing is stored: loadRecords() has cleared the selection, and these
    // bytes would belong to no selected record.
    if (ticket.current()) {
        if (failure.isEmpty() && !path.isEmpty()) {
            m_modelBytes = bytes;
            m_modelFile = path;
            showMessage(kModelReady);
        } else if (!failure.isEmpty()) {
            qCWarning(lcWordModel) << "model generation failed:" << failure;
            showMessage(generationFailureText(failure), true);
        }
    }
    // Outside the ticket test on purpose. Left set after a stale ticket, it would block choosing,
    // creating, downloading and opening from then on.
    m_creating = false;
    emit stateChanged();
}

void WordModelController::downloadModel()
{
    // The selected record may be hidden by the search meanwhile: it is still the letter's.
    if (m_modelBytes.isEmpty() || m_selectedAt < 0 || m_creating) return;
    // Kind, record and bytes are passed by value, so a load begun while the dialog is open does
    // not change what is saved.
    download(m_kind, m_selectedRecord, m_modelBytes);
}

QCoro::Task<> WordModelController::download(RegisterKind kind, Record record, QByteArray bytes)
{
    QPointer<WordModelController> self(this);
    QPointer<AppServices> services = m_services;
    if (!services || !services->fileDialogs()) co_return;
    const QString proposed = documents::letterFileName(kind, record);
    const QStringList filters{FileDialogs::wordFilter()};
    auto asking = services->fileDialogs()->getSaveFileName(kDownloadTitle, proposed, filters);
    const QString path = co_await asking;
    if (!self || path.isEmpty()) co_return;
    // Written on a worker thread, so a slow disk does not hold up the window.
    QFuture<QString> writing = QtConcurrent::run(writeModelFile, path, bytes);
    const QString failure = co_await writing;
    if (!self) co_return;
    if (failure.isEmpty()) {
        showMessage(kDownloaded);
    } else {
        qCWarning(lcWordModel) << "saving the model failed:" << failure;
        showMessage(FileDialogs::cannotWriteText(path, failure), true);
    }
}

void WordModelController::openModel()
{
    if (m_modelFile.isEmpty() || m_creating) return;
    Launcher *launcher = m_services ? m_services->launcher() : nullptr;
    // The file is handed over as a URL; no command line is built from its path.
    // A launcher may report success for a file that is gone (xdg-open does).
    if (!QFileInfo::exists(m_modelFile) || !launcher ||
        !launcher->openUrl(QUrl::fromLocalFile(m_modelFile))) {
        qCWarning(lcWordModel) << "the system did not open" << m_modelFile;
        showMessage(attachments::openFailedMessage + QStringLiteral(": ") + m_modelFile, true);
    }
}
