/*
 * Writes a register book or a single receipt as a PDF into the documents folder, then hands the
 * file to the system to open. A job passes begin(), which admits one at a time, then a coroutine
 * that writes through offthread::run, and last finish(), which ends the busy state and reports the
 * outcome. Any new path through a coroutine must still reach finish() while the controller exists,
 * or no further job could start.
 */
#include "printcontroller.h"

#include "appservices.h"
#include "attachments/attachment.h"
#include "base/offthread.h"
#include "documents/exportcolumns.h"
#include "documents/filenames.h"
#include "documents/wordletter.h"
#include "print/printerror.h"
#include "print/receipt.h"
#include "print/registerbook.h"
#include "registerviewcontroller.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPrint, "dc.print")

namespace {

// The slash is replaced first, as it would separate folders in a path: "2081/82" goes to the
// cleaning as "2081-82". An empty year gives "All", as in Darta_Register_All.pdf.
QString yearPart(const QString &fiscalYear)
{
    const QString y = documents::cleanFileNameComponent(
        QString(fiscalYear).replace(QLatin1Char('/'), QLatin1Char('-')), 20);
    return y.isEmpty() ? QStringLiteral("All") : y;
}

QString failureText(const QString &reason)
{
    return QStringLiteral("छाप्न सकिएन (Printing failed): ") + reason;
}

} // namespace

PrintController::PrintController(QObject *parent) : QObject(parent) {}

PrintController::~PrintController()
{
    if (m_cancel) m_cancel->store(true); // a book under way stops and writes nothing
}

void PrintController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
}

QString PrintController::bookFileName(RegisterKind kind, const QString &fiscalYear)
{
    return (kind == RegisterKind::Darta ? QStringLiteral("Darta_Register_")
                                        : QStringLiteral("Chalani_Register_")) +
           yearPart(fiscalYear) + QStringLiteral(".pdf");
}

// A record without a number, or whose number is empty once cleaned, is named "record"; with no
// year either, the file is Darta_Receipt_record_All.pdf.
QString PrintController::receiptFileName(const Record &record)
{
    QString number = documents::cleanFileNameComponent(
        documents::recordNumber(RegisterKind::Darta, record).value_or(QString()), 40);
    if (number.isEmpty()) number = QStringLiteral("record");
    return QStringLiteral("Darta_Receipt_") + number + QLatin1Char('_') +
           yearPart(documents::readFinancialYear(record).trimmed()) + QStringLiteral(".pdf");
}

// Empty when there are no services; both jobs turn that into the "no documents folder" failure.
QString PrintController::folder() const
{
    const QString dir = m_services ? m_services->documentsFolder() : QString();
    // A new account may have no documents folder yet.
    if (!dir.isEmpty()) QDir().mkpath(dir);
    return dir;
}

bool PrintController::begin()
{
    if (m_busy) return false;
    m_busy = true;
    // Each job gets a flag of its own, so a cancel meant for an earlier job cannot stop this one.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_progress = 0;
    emit busyChanged();
    emit progressChanged();
    return true;
}

void PrintController::setProgress(qreal value)
{
    // Progress is queued from the worker, so a report can arrive after finish(); it is dropped
    // once no job is running.
    if (!m_busy || qFuzzyCompare(value, m_progress)) return;
    m_progress = value;
    emit progressChanged();
}

void PrintController::printBook(RegisterKind kind, const RecordList &list,
                                std::vector<qsizetype> rows, const QString &fiscalYear,
                                const QString &search)
{
    if (!begin()) return;
    runBook(kind, list, std::move(rows), fiscalYear, search);
}

void PrintController::printView(RegisterViewController *view)
{
    if (!view) return;
    const int year = view->fiscalYearIndex();
    const QStringList years = view->fiscalYearLabels();
    // Index 0, like one outside the labels, passes an empty year, and the file is then named with
    // "All".
    printBook(Register::toKind(view->kind()), view->shownList(), view->shownRecords(),
              year > 0 && year < years.size() ? years.at(year) : QString(), view->searchQuery());
}

void PrintController::printReceipt(const Record &record)
{
    if (!begin()) return;
    runReceipt(record);
}

void PrintController::printReceiptOf(const QVariantMap &record)
{
    printReceiptOfJson(
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson()));
}

void PrintController::printReceiptOfJson(const QString &json)
{
    Record parsed;
    try {
        parsed = records::parseJson(json.toUtf8());
    } catch (const std::exception &e) {
        // Parsing comes before begin(), so the busy state is untouched and the notice is sent from
        // here instead of finish().
        emit notice(failureText(QString::fromUtf8(e.what())), false);
        return;
    }
    printReceipt(parsed);
}

// Only raises the flag: the controller stays busy until the writer has stopped and finish() has
// run. A receipt is written without the flag, so cancelling does not affect it.
void PrintController::cancel()
{
    if (m_cancel) m_cancel->store(true);
}

// The parameters are taken by value because the caller returns at the first suspension, when
// references to its arguments could dangle.
QCoro::Task<> PrintController::runBook(RegisterKind kind, RecordList list,
                                       std::vector<qsizetype> rows, QString fiscalYear,
                                       QString search)
{
    QPointer<PrintController> self(this);
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    const QString dir = folder();
    QString path;
    QString failure;
    bool cancelled = false;
    if (dir.isEmpty()) {
        failure = QStringLiteral("no documents folder");
    } else {
        path = documents::pathInFolder(dir, bookFileName(kind, fiscalYear));
        print::BookOptions options;
        options.kind = kind;
        options.fiscalYear = fiscalYear;
        options.search = search;
        // Progress comes on the worker's thread; the window hears of it through its queue.
        const auto progress = [self](qsizetype done, qsizetype total) {
            // An unknown or zero total counts as no progress and avoids a division by zero.
            const qreal value = total > 0 ? qreal(done) / qreal(total) : 0;
            QMetaObject::invokeMethod(
                self.data(),
                [self, value] {
                    if (self) self->setProgress(value);
                },
                Qt::QueuedConnection);
        };
        try {
            // The worker captures copies, among them the shared pointer to the flag. The raw
            // pointer it passes on therefore stays valid even after finish() or the destructor has
            // let go of m_cancel.
            auto writing = offthread::run([=] {
                return print::writeRegisterBook(path, list, rows, options, progress, cancel.get());
            });
            co_await writing;
        } catch (const print::PrintCancelled &) {
            // Kept apart from a failure, so that finish() gives no notice and opens nothing.
            cancelled = true;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (self) self->finish(path, failure, cancelled);
}

QCoro::Task<> PrintController::runReceipt(Record record)
{
    QPointer<PrintController> self(this);
    const QString dir = folder();
    QString path;
    QString failure;
    if (dir.isEmpty()) {
        failure = QStringLiteral("no documents folder");
    } else {
        path = documents::pathInFolder(dir, receiptFileName(record));
        try {
            auto writing = offthread::run([=] { print::writeReceipt(path, record); });
            co_await writing;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (self) self->finish(path, failure, false);
}

void PrintController::finish(const QString &path, const QString &failure, bool cancelled)
{
    // Cleared before any notice goes out, so a slot answering the notice can already start the
    // next job.
    m_busy = false;
    m_cancel.reset();
    if (!failure.isEmpty()) {
        qCWarning(lcPrint) << "printing failed:" << failure;
        emit notice(failureText(failure), false);
    } else if (!cancelled) {
        // Set before opening, because the file exists even if no program takes it. A failed or
        // cancelled job leaves the previous path in place.
        m_lastFile = path;
        Launcher *launcher = m_services ? m_services->launcher() : nullptr;
        // Handed over as a URL: no command line is built from the path.
        if (!launcher || !launcher->openUrl(QUrl::fromLocalFile(path))) {
            qCWarning(lcPrint) << "the system did not open" << path;
            emit notice(attachments::openFailedMessage + QStringLiteral(": ") + path, false);
        }
    }
    emit busyChanged();
}
