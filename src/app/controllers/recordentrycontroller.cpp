/*
 * Runs the entry form from typed inputs to a created record. The inputs gather in m_in, save
 * checks them, and the runSave coroutine uploads a chosen file first, then sends the creation
 * request built from a copy of the inputs. The outcome is a saved signal, a draft kept with the
 * session, or a failure notice. m_busy spans the whole save and m_picking the file dialog, so
 * neither can start twice. Each coroutine holds a QPointer to the controller and tests it after
 * every wait, since the page may close meanwhile.
 */
#include "recordentrycontroller.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "appservices.h"
#include "backend/httpclient.h"
#include "base/serviceerror.h"
#include "calendar/bscalendar.h"
#include "filedialogs.h"

namespace {

QCoro::Task<QString> askForOneFile(FileDialogs *dialogs)
{
    return dialogs->getOpenFileName(CommonTexts::attachmentDialogTitle, QString(), QStringList());
}

// The service is taken by reference, so the caller must keep it alive until the returned task
// finishes; runSave does so with a local in its coroutine frame.
QCoro::Task<Record> createRecord(const RegistryService &registry, RegisterKind kind,
                                 NewRecordInput input)
{
    return registry.createRecord(kind, std::move(input));
}

} // namespace

// The table pointer starts on Darta because kind() and the checks read through it with no null
// test, even before the page has set a kind.
RecordEntryController::RecordEntryController(QObject *parent)
    : QObject(parent), m_table(&RegisterTable::of(RegisterKind::Darta))
{
    m_in.documentType = CommonTexts::firstType;
}

RecordEntryController::Errors RecordEntryController::validate(const RegisterTable &t,
                                                              const Inputs &in)
{
    // Trimmed, as the editors and the service do: a text of spaces alone would
    // be sent empty and refused by the server with no word on which input.
    Errors e;
    if (in.subject.trimmed().isEmpty()) e.subject = QStringLiteral("विषय लेख्नुहोस्");
    if (in.receiverInfo.trimmed().isEmpty()) e.receiverInfo = t.partyMessage;
    // Only the shown date is tested, which suffices for picked dates because setPickedDate stores
    // it together with the Gregorian one.
    if (in.shownDate.trimmed().isEmpty()) e.date = t.dateMessage;
    return e;
}

// The network test comes first, so an error that passes it gets the network message even if its
// text also contains "Duplicate". That word is matched case-sensitively, and anything else gets
// the register's general failure message.
QString RecordEntryController::failureMessage(const RegisterTable &t, const QString &errorText)
{
    if (isNetworkFailure(errorText)) return CommonTexts::networkFailed;
    if (errorText.contains(QLatin1String("Duplicate"))) return t.duplicateMessage;
    return t.createFailureMessage;
}

// The date members are put in as explicit JSON nulls, not left out. Only Darta carries the
// receiver's name, so a name typed for Chalani is not sent.
Record RecordEntryController::extraFields(const RegisterTable &t, const QString &receiverName)
{
    Record extra = Record::object();
    if (t.traits.kind == RegisterKind::Chalani) {
        extra["patraDate"] = nullptr;
    } else {
        extra["receivedPatraDate"] = nullptr;
        extra["receiverName"] = records::jsonString(receiverName);
        extra["receivedDate"] = nullptr;
    }
    return extra;
}

NewRecordInput RecordEntryController::creationInput(const RegisterTable &t, const Inputs &in)
{
    NewRecordInput input;
    input.subject = in.subject;
    input.documentDate = in.gregorianDate; // empty when no date was picked
    input.receiverInfo = in.receiverInfo;
    input.documentType = in.documentType;
    input.isConfidential = in.confidential;
    input.remarks = in.remarks;
    // An empty path leaves attachedFile unset, so no attachment is given instead of one with an
    // empty path.
    if (!in.filePath.isEmpty()) input.attachedFile = in.filePath;
    input.extraFields = extraFields(t, in.receiverName);
    return input;
}

void RecordEntryController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
}

void RecordEntryController::setKind(Register::Kind kind)
{
    if (kind == this->kind()) return;
    m_table = &RegisterTable::of(kind);
    emit kindChanged();
}

// The field is a reference into m_in, so one setter body serves all the text inputs. The equality
// test keeps a binding that writes the same value back from emitting formChanged again.
void RecordEntryController::setText(QString &field, const QString &value)
{
    if (field == value) return;
    field = value;
    emit formChanged();
}

void RecordEntryController::setDocumentType(const QString &v)
{
    // A type the current register does not list is ignored without a signal, so the earlier choice
    // stays.
    if (!m_table->documentTypes.contains(v)) return;
    setText(m_in.documentType, v);
}

void RecordEntryController::setConfidential(bool v)
{
    if (m_in.confidential == v) return;
    m_in.confidential = v;
    emit formChanged();
}

// Both texts are worked out before either is stored. An invalid day, or one with no text in either
// calendar, therefore leaves the previous pair whole, and the shown and the sent date cannot drift
// apart.
void RecordEntryController::setPickedDate(int year, int month, int day)
{
    const bs::BsDate d{year, month, day};
    if (!bs::BsCalendar::isValid(d)) return;
    const QString shown = bs::shownText(d);
    const QString gregorian = bs::gregorianText(d);
    if (shown.isEmpty() || gregorian.isEmpty()) return;
    m_in.shownDate = shown;
    m_in.gregorianDate = gregorian;
    emit formChanged();
}

void RecordEntryController::pickFile()
{
    if (m_busy || m_picking) return;
    runPickFile();
}

QCoro::Task<> RecordEntryController::runPickFile()
{
    FileDialogs *dialogs = m_services ? m_services->fileDialogs() : nullptr;
    // Leaves before m_picking is set; returning after it would keep the flag true and block every
    // later pick.
    if (!dialogs) co_return;
    m_picking = true;
    QPointer<RecordEntryController> self(this);
    QString path;
    path = co_await askForOneFile(dialogs);
    // The dialog may outlive the page, so no member may be touched until this test has passed.
    if (!self) co_return;
    m_picking = false;
    if (path.isEmpty()) co_return; // cancelled: the earlier file stays
    m_upload->notePicked(path, m_services);
    setText(m_in.filePath, path);
}

void RecordEntryController::save()
{
    if (m_busy) return;
    // The errors are replaced and announced even when all checks pass, which clears the messages
    // of an earlier attempt.
    m_errors = validate(*m_table, m_in);
    emit errorsChanged();
    if (!m_errors.ok()) return;
    // Numbers are given by the server only: nothing is sent or kept to send
    // later, and every input stays.
    if (m_services && m_services->registerLists().offline()) {
        emit notice(RegisterLists::offlineSaveMessage, false);
        m_services->registerLists().retryNow();
        return;
    }
    setBusy(true); // before the request starts: a second save cannot begin
    // The count of refused sessions is noted before the request, so that runSave can tell by a
    // changed count whether the session was refused during this save.
    runSave(m_in, m_services ? m_services->session()->rejections() : 0);
}

// The inputs come by value: edits made while the request runs do not change what is sent. The
// register's table is likewise fixed at the start.
QCoro::Task<> RecordEntryController::runSave(Inputs in, quint64 rejectionsBefore)
{
    QPointer<RecordEntryController> self(this);
    const RegisterTable &table = *m_table;
    // Stays as the error text when there are no services, so the skipped request still ends in a
    // failure notice.
    QString error = QStringLiteral("no services");
    bool ok = false;
    if (m_upload->wanted(m_services, in.filePath)) {
        // Nothing is sent while the file is not on the server: the inputs stay.
        std::optional<QString> url;
        url = co_await m_upload->run(m_services, in.filePath);
        if (!self) co_return;
        if (!url) {
            emit notice(AttachmentUpload::failedMessage, false);
            setBusy(false);
            co_return;
        }
        // Only the local copy gets the server's URL. m_in keeps the path the user picked, which is
        // what the form shows and what a draft holds.
        in.filePath = *url;
    }
    NewRecordInput input = creationInput(table, in);
    // A failed save may still have stored the record (its answer lost or
    // unreadable); the same record saved again reuses that save's key, and
    // the server answers a key it has seen with its first answer.
    const QByteArray body =
        QByteArray(table.traits.kind == RegisterKind::Chalani ? "chalani " : "darta ") +
        records::toJsonBytes(RegistryService::creationBody(input));
    // The body is built before the key is put in, so the key never affects the comparison. Saving
    // subject "A", failing and saving "A" again gives equal bodies and the same key; changing it
    // to "B" gives a new key. The register's prefix keeps equal fields in the two registers from
    // counting as one action.
    if (body != m_retryBody || m_retryKey.isEmpty()) {
        m_retryBody = body;
        m_retryKey = HttpClient::newIdempotencyKey();
    }
    input.idempotencyKey = m_retryKey;
    Record created;
    // Tested again because the QPointer may have become null while the upload was awaited.
    if (m_services) {
        RegistryService registry = m_services->registryService();
        try {
            created = co_await createRecord(registry, table.traits.kind, std::move(input));
            ok = true;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (!self) co_return;
    if (ok) {
        m_retryBody.clear(); // the next save is a new record, even if the same
        m_retryKey.clear();
        const QString number = savedNumberText(table, created);
        // An answer that is not a JSON object gives an empty map, so a receipt never starts from a
        // stale record. Both saved members are set before the signals, as the page may read them
        // in its handlers.
        m_savedRecord =
            created.is_object()
                ? QJsonDocument::fromJson(records::toJsonBytes(created)).object().toVariantMap()
                : QVariantMap();
        m_savedNumber = number;
        emit savedNumberChanged();
        emit saved();
    } else if (m_services && m_services->session()->rejections() != rejectionsBefore) {
        // The server refused the session: the window goes to the login
        // screen, and the inputs wait for this user's next sign-in.
        m_services->session()->keepDraft(draftName(), draftPage(), draftOf(m_in));
    } else {
        emit notice(failureMessage(table, error), false);
    }
    // Reached on success, refusal and failure alike; the failed upload above clears the flag
    // itself because it returns early.
    setBusy(false);
}

// Number "45" with year "2082/83" gives the label followed by "45 (2082/83)"; without a year the
// brackets are dropped too. Blank values count as missing.
QString RecordEntryController::savedNumberText(const RegisterTable &t, const Record &created)
{
    const QString number =
        records::textValue(created, t.traits.numberKey).value_or(QString()).trimmed();
    if (number.isEmpty()) return {};
    const QString year = records::fiscalYearValue(created).value_or(QString()).trimmed();
    return t.savedNumberLabel + u' ' + number +
           (year.isEmpty() ? QString() : QStringLiteral(" (") + year + u')');
}

// The keys must match those read in inputsFromDraft: a key changed on one side only would lose
// that input silently.
QVariantMap RecordEntryController::draftOf(const Inputs &in)
{
    return {{QStringLiteral("subject"), in.subject},
            {QStringLiteral("receiverInfo"), in.receiverInfo},
            {QStringLiteral("receiverName"), in.receiverName},
            {QStringLiteral("documentType"), in.documentType},
            {QStringLiteral("remarks"), in.remarks},
            {QStringLiteral("shownDate"), in.shownDate},
            {QStringLiteral("gregorianDate"), in.gregorianDate},
            {QStringLiteral("filePath"), in.filePath},
            {QStringLiteral("confidential"), in.confidential}};
}

// A missing key reads as an empty text, or false for the confidential switch, so a partial draft
// still gives usable inputs.
RecordEntryController::Inputs RecordEntryController::inputsFromDraft(const QVariantMap &d)
{
    Inputs in;
    in.subject = d.value(QStringLiteral("subject")).toString();
    in.receiverInfo = d.value(QStringLiteral("receiverInfo")).toString();
    in.receiverName = d.value(QStringLiteral("receiverName")).toString();
    in.documentType = d.value(QStringLiteral("documentType")).toString();
    in.remarks = d.value(QStringLiteral("remarks")).toString();
    in.shownDate = d.value(QStringLiteral("shownDate")).toString();
    in.gregorianDate = d.value(QStringLiteral("gregorianDate")).toString();
    in.filePath = d.value(QStringLiteral("filePath")).toString();
    in.confidential = d.value(QStringLiteral("confidential")).toBool();
    return in;
}

// Runs from componentComplete, when the page's initial bindings for services and kind are in
// place; the draft's name depends on the kind.
void RecordEntryController::restoreDraft()
{
    if (!m_services) return;
    const auto draft = m_services->session()->takeDraft(draftName());
    if (!draft) return;
    m_in = inputsFromDraft(*draft);
    // A draft's type bypasses setDocumentType, so it is checked here against the register's list.
    if (!m_table->documentTypes.contains(m_in.documentType))
        m_in.documentType = CommonTexts::firstType;
    emit formChanged();
    emit notice(SessionGuard::restoredNotice, true);
}

// Resets the inputs only: the saved number and record stay readable. The type must be set again
// because a fresh Inputs holds an empty one.
void RecordEntryController::clearForm()
{
    m_in = Inputs{};
    m_in.documentType = CommonTexts::firstType;
    emit formChanged();
}

void RecordEntryController::setBusy(bool busy)
{
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged();
}
