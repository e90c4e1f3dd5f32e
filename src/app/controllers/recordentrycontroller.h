#pragma once
// The entry form of a new Darta or Chalani record: its inputs, the checks
// made when saving, the busy state, the creation request and the choice of
// message when it fails. One implementation for both registers; the page
// picks its register with `kind`.

#include "attachments/attachment.h"
#include "attachmentupload.h"
#include "backend/registers/registryservice.h"
#include "registertable.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class RecordEntryController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Register::Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(RegisterTable *texts READ texts NOTIFY kindChanged)

    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY formChanged)
    Q_PROPERTY(QString receiverInfo READ receiverInfo WRITE setReceiverInfo NOTIFY formChanged)
    Q_PROPERTY(QString receiverName READ receiverName WRITE setReceiverName NOTIFY formChanged)
    Q_PROPERTY(QString documentType READ documentType WRITE setDocumentType NOTIFY formChanged)
    Q_PROPERTY(QString remarks READ remarks WRITE setRemarks NOTIFY formChanged)
    Q_PROPERTY(bool confidential READ confidential WRITE setConfidential NOTIFY formChanged)
    // Set only by a picked date, both together.
    Q_PROPERTY(QString shownDate READ shownDate NOTIFY formChanged)
    Q_PROPERTY(QString gregorianDate READ gregorianDate NOTIFY formChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY formChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY formChanged)

    Q_PROPERTY(QString subjectError READ subjectError NOTIFY errorsChanged)
    Q_PROPERTY(QString receiverInfoError READ receiverInfoError NOTIFY errorsChanged)
    Q_PROPERTY(QString dateError READ dateError NOTIFY errorsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(AttachmentUpload *upload READ upload CONSTANT)
    // The success dialog's line with the number the server gave the record
    // ("दर्ता नं. 45 (2082/83)"); empty when its answer carried none.
    Q_PROPERTY(QString savedNumber READ savedNumber NOTIFY savedNumberChanged)
    // The record as the server created it (its receipt is printed from it).
    Q_PROPERTY(QVariantMap savedRecord READ savedRecord NOTIFY savedNumberChanged)

public:
    struct Errors
    {
        QString subject, receiverInfo, date;
        [[nodiscard]] bool ok() const
        {
            return subject.isEmpty() && receiverInfo.isEmpty() && date.isEmpty();
        }
    };
    struct Inputs
    {
        QString subject, receiverInfo, receiverName, documentType, remarks;
        QString shownDate, gregorianDate, filePath;
        bool confidential = false;
    };

    explicit RecordEntryController(QObject *parent = nullptr);

    // The checks of a save: only empty texts fail (spaces alone pass).
    [[nodiscard]] static Errors validate(const RegisterTable &t, const Inputs &in);
    // The message for a failed creation, chosen from the error's text.
    [[nodiscard]] static QString failureMessage(const RegisterTable &t, const QString &errorText);
    // What the creation call is given: texts as typed, the Gregorian date or
    // an empty text, no attachment for an empty path, the register's extra
    // fields.
    [[nodiscard]] static NewRecordInput creationInput(const RegisterTable &t, const Inputs &in);
    [[nodiscard]] static Record extraFields(const RegisterTable &t, const QString &receiverName);
    // The number line for the created record: the register's number, then its
    // fiscal year in brackets when it has one; empty without a number.
    [[nodiscard]] static QString savedNumberText(const RegisterTable &t, const Record &created);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] Register::Kind kind() const { return m_table->kind(); }
    void setKind(Register::Kind kind);
    [[nodiscard]] RegisterTable *texts() const { return m_table; }

    [[nodiscard]] QString subject() const { return m_in.subject; }
    void setSubject(const QString &v) { setText(m_in.subject, v); }
    [[nodiscard]] QString receiverInfo() const { return m_in.receiverInfo; }
    void setReceiverInfo(const QString &v) { setText(m_in.receiverInfo, v); }
    [[nodiscard]] QString receiverName() const { return m_in.receiverName; }
    void setReceiverName(const QString &v) { setText(m_in.receiverName, v); }
    [[nodiscard]] QString documentType() const { return m_in.documentType; }
    void setDocumentType(const QString &v);
    [[nodiscard]] QString remarks() const { return m_in.remarks; }
    void setRemarks(const QString &v) { setText(m_in.remarks, v); }
    [[nodiscard]] bool confidential() const { return m_in.confidential; }
    void setConfidential(bool v);
    [[nodiscard]] QString shownDate() const { return m_in.shownDate; }
    [[nodiscard]] QString gregorianDate() const { return m_in.gregorianDate; }
    [[nodiscard]] QString filePath() const { return m_in.filePath; }
    [[nodiscard]] QString fileName() const { return attachments::shownFileName(m_in.filePath); }
    [[nodiscard]] const Inputs &inputs() const { return m_in; }

    [[nodiscard]] QString subjectError() const { return m_errors.subject; }
    [[nodiscard]] QString receiverInfoError() const { return m_errors.receiverInfo; }
    [[nodiscard]] QString dateError() const { return m_errors.date; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] AttachmentUpload *upload() const { return m_upload; }
    [[nodiscard]] QString savedNumber() const { return m_savedNumber; }
    [[nodiscard]] QVariantMap savedRecord() const { return m_savedRecord; }

    // The picker's answer: the shown date and the Gregorian date together.
    Q_INVOKABLE void setPickedDate(int year, int month, int day);
    Q_INVOKABLE void pickFile();
    Q_INVOKABLE void saveDarta() { save(); }
    Q_INVOKABLE void saveChalani() { save(); }
    Q_INVOKABLE void save();
    Q_INVOKABLE void clearForm();

    // The inputs as a form kept over a refused session holds them, and back.
    [[nodiscard]] static QVariantMap draftOf(const Inputs &in);
    [[nodiscard]] static Inputs inputsFromDraft(const QVariantMap &draft);
    // The name the form's inputs are kept under, and its dashboard page.
    [[nodiscard]] QString draftName() const { return m_table->entryDraft; }
    [[nodiscard]] DashPage::Page draftPage() const { return m_table->entryPage; }
    // Takes back inputs kept for this form, if its user signed in again.
    void restoreDraft();

    void classBegin() override {}
    void componentComplete() override { restoreDraft(); }

signals:
    void servicesChanged();
    void kindChanged();
    void formChanged();
    void errorsChanged();
    void busyChanged();
    void savedNumberChanged();
    // The record was created: the page shows its success dialog.
    void saved();
    // A transient notice for the page to show.
    void notice(const QString &text, bool success);

private:
    QCoro::Task<> runSave(Inputs in, quint64 rejectionsBefore);
    QCoro::Task<> runPickFile();
    void setText(QString &field, const QString &value);
    void setBusy(bool busy);

    QPointer<AppServices> m_services;
    RegisterTable *m_table;
    Inputs m_in;
    Errors m_errors;
    bool m_busy = false;
    QString m_savedNumber;
    QVariantMap m_savedRecord;
    bool m_picking = false;
    AttachmentUpload *m_upload = new AttachmentUpload(this);
    // The body and key of the last save that did not succeed: saving the same
    // body again is a retry of that action and sends its key.
    QByteArray m_retryBody;
    QByteArray m_retryKey;
};
