/*
 * Holds the form for changing one register record, and saves it, makes a Word letter of it or
 * attaches a file to it. m_record is the record as loaded, m_v the inputs filled from it, and
 * m_table the texts and rules of the chosen register; a new kind or record refills m_v. A save
 * checks the inputs, uploads a picked file, builds the fields and sends them, and ends in success,
 * a conflict, a kept draft or a failure notice. The long jobs are coroutines that test a QPointer
 * to the controller after each wait.
 */
#include "recordeditorcontroller.h"

#include "appservices.h"
#include "attachments/attachment.h"
#include "base/serviceerror.h"
#include "calendar/isodate.h"
#include "documents/filenames.h"
#include "documents/spreadsheetfile.h"
#include "documents/wordletter.h"
#include "filedialogs.h"
#include "recordentrycontroller.h"

#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

namespace {

QCoro::Task<QString> askForOneFile(FileDialogs *dialogs)
{
    return dialogs->getOpenFileName(CommonTexts::attachmentDialogTitle, QString(), QStringList());
}

QCoro::Task<QString> askWhereToSave(FileDialogs *dialogs, const QString &title,
                                    const QString &proposedName)
{
    return dialogs->getSaveFileName(title, proposedName, QStringList{FileDialogs::wordFilter()});
}

// The registry comes by reference and must outlive the awaited task; runSave keeps it as a local
// in its own frame.
QCoro::Task<Record> updateRecord(const RegistryService &registry, RegisterKind kind, Record id,
                                 Record fields, QString startedFrom)
{
    return registry.updateRecord(kind, std::move(id), std::move(fields), startedFrom);
}

QCoro::Task<QByteArray> letterBytes(RegisterKind kind, const Record &letter)
{
    return documents::generateWordBytes(kind, letter);
}

const QString kRequired = QStringLiteral("यो विवरण आवश्यक छ");
const QString kLetterDone = QStringLiteral("मोडल डाउनलोड भयो र Word मा खोलियो");

// Accepts a JSON boolean or a text, in any letter case: true and "TRUE" both count. An absent
// member, or a value whose text is something else, is false.
bool isTrue(const Record &record)
{
    if (!record.is_object()) return false;
    const auto it = record.find("isConfidential");
    if (it == record.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return records::textForm(*it).value_or(QString()).toLower() == QLatin1String("true");
}

} // namespace

RecordEditorController::RecordEditorController(QObject *parent)
    : QObject(parent), m_table(&RegisterTable::of(RegisterKind::Darta))
{
    // The form starts as an empty Darta, with the type already on the first of that register's
    // list.
    m_v = initialValues(*m_table, m_record);
    connect(m_letters, &LetterFiles::askingChanged, this,
            &RecordEditorController::keepOrReplaceChanged);
}

RecordEditorController::Values RecordEditorController::initialValues(const RegisterTable &t,
                                                                     const Record &record)
{
    Values v;
    v.date = textOf(record, "documentDate");
    v.party = textOf(record, "receiverInfo");
    v.subject = textOf(record, "subject");
    if (t.traits.kind == RegisterKind::Darta) v.receiverName = textOf(record, "receiverName");
    v.remarks = textOf(record, "remarks");
    const QString type = textOf(record, "documentType");
    // A type that the register's list does not hold is shown as the list's first entry, so the
    // list must not be empty.
    v.type = t.documentTypes.contains(type) ? type : t.documentTypes.constFirst();
    v.confidential = isTrue(record);
    v.filePath = textOf(record, "attachedFile");
    return v;
}

QString RecordEditorController::required(const QString &text)
{
    // Text of nothing but spaces counts as empty, which matches the trimming in fieldsMap.
    return text.trimmed().isEmpty() ? kRequired : QString();
}

QString RecordEditorController::dateCheck(const RegisterTable &t, const QString &text,
                                          const QString &original)
{
    if (const QString missing = required(text); !missing.isEmpty()) return missing;
    // A date left as loaded passes whatever its form, so a record with an unusual date can still
    // be saved after other edits. An empty one has already been refused above.
    if (text == original) return {};
    const QString date = text.trimmed();
    if (!bs::looksLikeIsoDate(date)) return t.dateMessage;
    // The shape alone is not enough: "2024-02-30" looks like a date but makes an invalid QDate,
    // and so gets the register's date message.
    const QDate day(date.mid(0, 4).toInt(), date.mid(5, 2).toInt(), date.mid(8, 2).toInt());
    return day.isValid() ? QString() : t.dateMessage;
}

// Builds the object that is sent, with texts trimmed. Its members are also those that
// conflictRowsFor compares, so a member added here can show up in a conflict.
Record RecordEditorController::fieldsMap(const RegisterTable &t, const Values &v,
                                         const Record &record)
{
    using records::jsonString;
    Record f = Record::object();
    const auto own = record.is_object() ? record.find("documentDate") : record.end();
    // An untouched date goes back as the JSON value it was loaded as, for instance with a time
    // part, and not as a rewritten text. That keeps a save of other inputs from altering it.
    if (own != record.end() && v.date == textOf(record, "documentDate"))
        f["documentDate"] = *own;
    else
        f["documentDate"] = jsonString(v.date.trimmed());
    f["receiverInfo"] = jsonString(v.party.trimmed());
    f["subject"] = jsonString(v.subject.trimmed());
    if (t.traits.kind == RegisterKind::Darta)
        f["receiverName"] = jsonString(v.receiverName.trimmed());
    f["documentType"] = jsonString(v.type.trimmed());
    f["remarks"] = jsonString(v.remarks.trimmed());
    f["isConfidential"] = v.confidential;
    const QString file = v.filePath.trimmed();
    // An empty path leaves the member out altogether; no empty text is sent for it.
    if (!file.isEmpty()) f["attachedFile"] = jsonString(file);
    return f;
}

// Lays the inputs over the loaded record, so the letter shows edits not yet saved along with
// members the form does not edit, such as the record's number.
Record RecordEditorController::letterRecord(const RegisterTable &t, const Record &record,
                                            const Values &v)
{
    using records::jsonString;
    Record overlay = Record::object();
    overlay["documentDate"] = jsonString(v.date.trimmed());
    overlay["receiverInfo"] = jsonString(v.party.trimmed());
    if (t.traits.kind == RegisterKind::Darta)
        overlay["receiverName"] = jsonString(v.receiverName.trimmed());
    overlay["subject"] = jsonString(v.subject.trimmed());
    overlay["documentType"] = jsonString(v.type.trimmed());
    overlay["remarks"] = jsonString(v.remarks.trimmed());
    return records::mergedRecord(record.is_object() ? record : Record::object(), overlay);
}

QString RecordEditorController::updateFailureMessage(const RegisterTable &t,
                                                     const QString &errorText)
{
    if (isNetworkFailure(errorText)) return CommonTexts::networkFailed;
    return t.updateFailureMessage;
}

void RecordEditorController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
}

void RecordEditorController::setKind(Register::Kind kind)
{
    if (kind == this->kind()) return;
    m_table = &RegisterTable::of(kind);
    // Refilled because the type list and the use of receiverName depend on the register. Edits
    // made before the switch are dropped, and kind and record can be set in either order.
    m_v = initialValues(*m_table, m_record);
    emit recordChanged();
    emit formChanged();
}

void RecordEditorController::setRecordJson(const QString &json)
{
    // The same text again is ignored, so edits made since loading are kept.
    if (json == m_recordJson) return;
    m_recordJson = json;
    try {
        m_record = records::parseJson(json.toUtf8());
    } catch (const std::exception &) {
        m_record = Record::object();
    }
    // Valid JSON that is no object, such as "[1, 2]", ends as an empty object too, so that later
    // lookups and the version written by keepMine work on an object.
    if (!m_record.is_object()) m_record = Record::object();
    m_v = initialValues(*m_table, m_record);
    emit recordChanged();
    emit formChanged();
}

QString RecordEditorController::dateBsText() const
{
    const QString date = m_v.date.trimmed();
    // A plain ten-character date is converted directly: 2024-04-13 gives the first day of BS 2081.
    // Longer texts go through isoToBsText below. Where no BS day results, the text is empty and
    // dateFieldText shows the input itself.
    if (date.size() == 10 && bs::looksLikeIsoDate(date)) {
        const auto d = bs::BsCalendar::fromGregorian(QDate::fromString(date, Qt::ISODate));
        return d ? bs::shownText(*d) : QString();
    }
    return bs::isoToBsText(date).value_or(QString());
}

QString RecordEditorController::dateFieldText() const
{
    const QString bsText = dateBsText();
    return bsText.isEmpty() ? m_v.date : bsText;
}

void RecordEditorController::setDateFieldText(const QString &text)
{
    // The field writing its own text back must change nothing. Without this, a loaded date with a
    // time part would be replaced by the bare day, and fieldsMap would no longer send the original
    // value.
    if (text == dateFieldText()) return;
    // A BS day of the picker's years is stored as its Gregorian day; a
    // Gregorian one typed by hand lies before them and stays as typed.
    if (const std::optional<bs::BsDate> day = bs::BsCalendar::parse(text.trimmed()))
        if (day->year >= kFirstBsYear && day->year <= kLastBsYear &&
            bs::BsCalendar::toGregorian(*day)) {
            setDate(bs::gregorianText(*day));
            return;
        }
    setDate(text);
}

QString RecordEditorController::dateHint() const
{
    const QString date = m_v.date.trimmed();
    if (!bs::looksLikeIsoDate(date)) return {};
    return QStringLiteral("पठाइने ईस्वी मिति (AD): ") + date;
}

void RecordEditorController::setPickedDate(int year, int month, int day)
{
    // The parts are a BS day; storing its Gregorian text keeps m_v.date in the form that dateCheck
    // and dateHint read.
    setDate(bs::gregorianText(bs::BsDate{year, month, day}));
}

QString RecordEditorController::numberText() const
{
    return m_table->stripPrefix + textOf(m_record, m_table->traits.numberKey);
}

QString RecordEditorController::fileName() const
{
    return attachments::shownFileName(m_v.filePath);
}

// `field` is one of the members of m_v. formChanged goes out for real changes only, so a bound
// input echoing its value does not set off another round.
void RecordEditorController::setText(QString &field, const QString &value)
{
    if (field == value) return;
    field = value;
    emit formChanged();
}

void RecordEditorController::setType(const QString &v)
{
    // A value outside the register's list is ignored without a signal, which keeps m_v.type to
    // entries of that list.
    if (!m_table->documentTypes.contains(v)) return;
    setText(m_v.type, v);
}

void RecordEditorController::setConfidential(bool v)
{
    if (m_v.confidential == v) return;
    m_v.confidential = v;
    emit formChanged();
}

void RecordEditorController::save()
{
    if (!actionsEnabled()) return;
    // All three checks run before any return, so the clerk sees every problem at once, and
    // messages from an earlier attempt are cleared.
    m_dateError = dateCheck(*m_table, m_v.date, textOf(m_record, "documentDate"));
    m_partyError = required(m_v.party);
    m_subjectError = required(m_v.subject);
    emit errorsChanged();
    if (!m_dateError.isEmpty() || !m_partyError.isEmpty() || !m_subjectError.isEmpty()) return;
    // Numbers are given by the server only: nothing is sent or kept to send
    // later, and every input stays.
    if (m_services && m_services->registerLists().offline()) {
        emit notice(RegisterLists::offlineSaveMessage, false);
        m_services->registerLists().retryNow();
        return;
    }
    // Set before runSave, which starts at once and clears it at its end.
    m_saving = true;
    emit busyChanged();
    // A record without an id passes a null one on. The inputs go along as a copy, so typing during
    // the save does not alter what is sent, and the count of rejections is read now so that
    // runSave can tell whether the session was refused in the meantime.
    const auto id = m_record.find("id");
    runSave(id == m_record.end() ? Record() : *id, m_v,
            m_services ? m_services->session()->rejections() : 0);
}

// Uploads the file first, then updates the record, then tells one outcome. The arguments are held
// by value because they are used after the waits.
QCoro::Task<> RecordEditorController::runSave(Record id, Values values, quint64 rejectionsBefore)
{
    QPointer<RecordEditorController> self(this);
    // Bound to the table itself and not to the pointer, so the kind and texts used here stay those
    // of the register being saved, even if setKind runs during a wait.
    const RegisterTable &table = *m_table;
    QString error = QStringLiteral("no services");
    bool ok = false;
    if (m_upload->wanted(m_services, values.filePath)) {
        // Nothing is sent while the file is not on the server: the inputs stay.
        std::optional<QString> url;
        url = co_await m_upload->run(m_services, values.filePath);
        if (!self) co_return;
        // No address means the upload failed. The save ends here, and m_v still holds the picked
        // path for another try.
        if (!url) {
            emit notice(AttachmentUpload::failedMessage, false);
            m_saving = false;
            emit busyChanged();
            co_return;
        }
        // Only this copy gets the server's reference; m_v keeps the local path, which a draft then
        // carries for a new upload.
        values.filePath = *url;
    }
    Record fields = fieldsMap(table, values, m_record);
    std::optional<Record> conflict;
    if (m_services) {
        RegistryService registry = m_services->registryService();
        // With change cursors a save says which version it started from.
        const QString startedFrom =
            m_services->capabilities()->has(QStringLiteral("changes"))
                ? records::textValue(m_record, "version").value_or(QString())
                : QString();
        try {
            // `fields` is copied and not moved, since setConflict needs it afterwards as the
            // clerk's side of the comparison.
            co_await updateRecord(registry, table.traits.kind, std::move(id), fields, startedFrom);
            ok = true;
        } catch (const UpdateConflict &c) {
            // Kept for after the try block: the server's record becomes the "theirs" side, and no
            // failure notice is given for it.
            conflict = c.stored();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (!self) co_return;
    if (conflict) {
        setConflict(*conflict, fields);
        emit notice(conflictTitle, false);
    } else if (ok) {
        // Clears rows left from an earlier conflict once a save has gone through without keepMine
        // or takeTheirs.
        if (!m_conflictRows.isEmpty()) setConflict(Record(), Record());
        emit notice(table.updateSuccess, true);
        emit updated();
    } else if (m_services && m_services->session()->rejections() != rejectionsBefore) {
        // The server refused the session: the window goes to the login
        // screen, and the inputs wait for this user's next sign-in.
        m_services->session()->keepDraft(draftName(table.traits.kind), table.updatePage,
                                         draftOf(m_recordJson, m_v));
    } else {
        emit notice(updateFailureMessage(table, error), false);
    }
    m_saving = false;
    emit busyChanged();
}

// The keys are read back by restoreDraft under the same names, so both must change together.
// recordJson is the exception: it is there for loading the record.
QVariantMap RecordEditorController::draftOf(const QString &recordJson, const Values &v)
{
    return {{QStringLiteral("recordJson"), recordJson},
            {QStringLiteral("date"), v.date},
            {QStringLiteral("party"), v.party},
            {QStringLiteral("subject"), v.subject},
            {QStringLiteral("receiverName"), v.receiverName},
            {QStringLiteral("remarks"), v.remarks},
            {QStringLiteral("type"), v.type},
            {QStringLiteral("filePath"), v.filePath},
            {QStringLiteral("confidential"), v.confidential}};
}

// Fills the inputs only, so the kind and the record must be set first; setting them afterwards
// would overwrite the draft.
void RecordEditorController::restoreDraft(const QVariantMap &draft)
{
    if (draft.isEmpty()) return;
    const auto text = [&draft](const char *key) {
        return draft.value(QString::fromLatin1(key)).toString();
    };
    // Written straight into m_v, so that one formChanged at the end covers all the inputs.
    m_v.date = text("date");
    m_v.party = text("party");
    m_v.subject = text("subject");
    m_v.receiverName = text("receiverName");
    m_v.remarks = text("remarks");
    if (m_table->documentTypes.contains(text("type"))) m_v.type = text("type");
    m_v.filePath = text("filePath");
    m_v.confidential = draft.value(QStringLiteral("confidential")).toBool();
    // A file picked before the refusal is still to be uploaded; the record's own reference is not.
    if (!m_v.filePath.isEmpty() && m_v.filePath != textOf(m_record, "attachedFile"))
        m_upload->notePicked(m_v.filePath, m_services);
    emit formChanged();
    emit notice(SessionGuard::restoredNotice, true);
}

void RecordEditorController::generateModel()
{
    if (!actionsEnabled()) return;
    m_generating = true;
    emit busyChanged();
    // The letter is put together here, before any wait, so later typing does not get into it. The
    // inputs need not pass the checks that save makes.
    runGenerate(letterRecord(*m_table, m_record, m_v));
}

QCoro::Task<> RecordEditorController::runGenerate(Record letter)
{
    QPointer<RecordEditorController> self(this);
    const RegisterTable &table = *m_table;
    // The name comes from the loaded record, so unsaved edits do not change it.
    const QString proposed = documents::letterFileName(table.traits.kind, m_record);
    // The services can go away during a wait, separately from this object, so they are tested
    // again before each later use.
    QPointer<AppServices> services = m_services;
    // Declared outside the try block (see runSave).
    QByteArray bytes;
    QString path;
    QString failure;
    bool done = false;
    try {
        if (!services || !services->fileDialogs())
            throw std::runtime_error("No file dialog is available.");
        // Made before the clerk is asked for a place, so a letter that cannot be generated brings
        // up no save dialog.
        bytes = co_await letterBytes(table.traits.kind, letter);
        if (!self) co_return;
        if (!services || !services->fileDialogs())
            throw std::runtime_error("No file dialog is available.");
        path = co_await askWhereToSave(services->fileDialogs(), table.saveDialogTitle, proposed);
        if (!self) co_return;
        // An empty path means the dialog was dismissed: done stays false and failure empty, so the
        // job ends without a notice.
        if (!path.isEmpty()) {
            // A file there that this client did not write is asked about first.
            auto saving = m_letters->save(services, path, bytes);
            const LetterFiles::Outcome written = co_await saving;
            if (!self) co_return;
            failure = written.failure;
            // The outcome's path replaces the chosen one, so the file opened and named in the
            // notice is the one the save reports.
            path = written.path;
            if (!written.cancelled && failure.isEmpty()) {
                Launcher *launcher = services ? services->launcher() : nullptr;
                // A letter that was written but does not open counts as a failure, and the message
                // names the path so the clerk can find it.
                if (launcher && launcher->openUrl(QUrl::fromLocalFile(path)))
                    done = true;
                else
                    failure = QStringLiteral("The letter was saved as %1 but could not be opened.")
                                  .arg(path);
            }
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (done)
        emit notice(kLetterDone + QStringLiteral(": ") + QFileInfo(path).fileName(), true);
    else if (!failure.isEmpty())
        emit notice(failure, false);
    // Reached after success, failure and a dismissed dialog alike; the earlier exits happen only
    // when this object is gone.
    m_generating = false;
    emit busyChanged();
}

void RecordEditorController::pickFile()
{
    // m_picking keeps a second click from opening another dialog while one is up.
    if (!pickEnabled() || m_picking) return;
    runPickFile();
}

QCoro::Task<> RecordEditorController::runPickFile()
{
    FileDialogs *dialogs = m_services ? m_services->fileDialogs() : nullptr;
    // Leaves before m_picking is set, as nothing further on would clear it.
    if (!dialogs) co_return;
    m_picking = true;
    QPointer<RecordEditorController> self(this);
    QString path;
    path = co_await askForOneFile(dialogs);
    if (!self) co_return;
    m_picking = false;
    // A dismissed dialog keeps the file chosen before.
    if (path.isEmpty()) co_return;
    // Noted before the input changes, so the path is already marked for upload when formChanged is
    // heard; runSave asks for that mark through wanted().
    m_upload->notePicked(path, m_services);
    setText(m_v.filePath, path);
}
