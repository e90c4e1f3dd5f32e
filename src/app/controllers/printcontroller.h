#pragma once
// Printing from the client: the register book of what a register view shows
// (its records, in its order, with its fiscal year and search in the
// heading), and the receipt of one Darta. The PDF is laid out and written
// off the UI thread into the documents folder (atomically), with progress
// and Cancel, and then opened in the system's viewer, from which the clerk
// prints.

#include "backend/registers/registryservice.h"
#include "records/record.h"
#include "records/recordlist.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>
#include <qcorotask.h>
#include <vector>

class AppServices;
Q_MOC_INCLUDE("appservices.h")
class RegisterViewController;
Q_MOC_INCLUDE("registerviewcontroller.h")

class PrintController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Work done, from 0 to 1, while busy.
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    // The file last written; empty until one is.
    Q_PROPERTY(QString lastFile READ lastFile NOTIFY busyChanged)

public:
    explicit PrintController(QObject *parent = nullptr);
    ~PrintController() override;

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] qreal progress() const { return m_progress; }
    [[nodiscard]] QString lastFile() const { return m_lastFile; }

    // The book of list's records at `rows`, in that order. `fiscalYear`
    // empty: all years. Ignored while busy.
    void printBook(RegisterKind kind, const RecordList &list, std::vector<qsizetype> rows,
                   const QString &fiscalYear, const QString &search);
    // The book of what a register view shows: its records in its order, its
    // fiscal year and search.
    Q_INVOKABLE void printView(RegisterViewController *view);
    // The receipt of a Darta record (as the server answered it).
    void printReceipt(const Record &record);
    // The same, for a record as QML holds it.
    Q_INVOKABLE void printReceiptOf(const QVariantMap &record);
    // The same, for a record as the server's JSON text (a card of the
    // update chooser: member order and numbers as the server wrote them).
    Q_INVOKABLE void printReceiptOfJson(const QString &json);
    // Stops the book being laid out; nothing is written.
    Q_INVOKABLE void cancel();

    // "Darta_Register_2082-83.pdf", "Chalani_Register_All.pdf".
    [[nodiscard]] static QString bookFileName(RegisterKind kind, const QString &fiscalYear);
    // "Darta_Receipt_45_2082-83.pdf".
    [[nodiscard]] static QString receiptFileName(const Record &record);

signals:
    void servicesChanged();
    void busyChanged();
    void progressChanged();
    // What came of a print: a failure, or the viewer not opening the file.
    void notice(const QString &text, bool success);

private:
    QCoro::Task<> runBook(RegisterKind kind, RecordList list, std::vector<qsizetype> rows,
                          QString fiscalYear, QString search);
    QCoro::Task<> runReceipt(Record record);
    bool begin();
    void finish(const QString &path, const QString &failure, bool cancelled);
    void setProgress(qreal value);
    [[nodiscard]] QString folder() const;

    QPointer<AppServices> m_services;
    bool m_busy = false;
    qreal m_progress = 0;
    QString m_lastFile;
    // Shared with the work under way, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
