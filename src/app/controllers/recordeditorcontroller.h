#pragma once
// The update editor of one Darta or Chalani record: initial values from the
// record, the checks of a save, the update request with every editable
// member, and the Word letter made from the record overlaid with the current
// inputs. One implementation for both registers; the two pages have their own
// layouts and pick the register with `kind`.

#include "attachmentupload.h"
#include "letterfiles.h"
#include "records/record.h"
#include "registertable.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class RecordEditorController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Register::Kind kind READ kind WRITE setKind NOTIFY recordChanged)
    // The record as the chooser listed it (its JSON text); never changed by a save.
    Q_PROPERTY(QString recordJson READ recordJson WRITE setRecordJson NOTIFY recordChanged)
    Q_PROPERTY(RegisterTable *texts READ texts NOTIFY recordChanged)
    Q_PROPERTY(QString numberText READ numberText NOTIFY recordChanged)

    Q_PROPERTY(QString date READ date WRITE setDate NOTIFY formChanged)
    // The BS date ("२०८२-०१-०५") of the date field's text, or empty.
    Q_PROPERTY(QString dateBsText READ dateBsText NOTIFY formChanged)
    // What the date field reads: the BS date of `date` in Devanagari digits,
    // or `date` as held when it is no readable date. A BS date typed into
    // it (either digit script, a year of the picker's) becomes its Gregorian
    // day; any other text is kept as typed (and checked on saving).
    Q_PROPERTY(QString dateFieldText READ dateFieldText WRITE setDateFieldText NOTIFY formChanged)
    // The Gregorian value the save will send, as the field's hint; empty
    // when `date` is no "YYYY-MM-DD" date.
    Q_PROPERTY(QString dateHint READ dateHint NOTIFY formChanged)
    Q_PROPERTY(QString party READ party WRITE setParty NOTIFY formChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY formChanged)
    Q_PROPERTY(QString receiverName READ receiverName WRITE setReceiverName NOTIFY formChanged)
    Q_PROPERTY(QString remarks READ remarks WRITE setRemarks NOTIFY formChanged)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY formChanged)
    Q_PROPERTY(bool confidential READ confidential WRITE setConfidential NOTIFY formChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY formChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY formChanged)

    Q_PROPERTY(QString dateError READ dateError NOTIFY errorsChanged)
    Q_PROPERTY(QString partyError READ partyError NOTIFY errorsChanged)
    Q_PROPERTY(QString subjectError READ subjectError NOTIFY errorsChanged)

    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    Q_PROPERTY(AttachmentUpload *upload READ upload CONSTANT)
    Q_PROPERTY(bool generating READ generating NOTIFY busyChanged)
    // The letter's keep-both-or-replace question (as the Word model page asks it).
    Q_PROPERTY(bool askingKeepOrReplace READ askingKeepOrReplace NOTIFY keepOrReplaceChanged)
    Q_PROPERTY(QString existingFileName READ existingFileName NOTIFY keepOrReplaceChanged)
    // What each register keeps usable while an action runs.
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY busyChanged)
    Q_PROPERTY(bool typeEnabled READ typeEnabled NOTIFY busyChanged)
    Q_PROPERTY(bool pickEnabled READ pickEnabled NOTIFY busyChanged)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY busyChanged)
    // A save met a record another clerk changed since it was loaded: what
    // changed, member by member ({label, theirs, mine}); empty otherwise.
    Q_PROPERTY(QVariantList conflictRows READ conflictRows NOTIFY conflictChanged)
    Q_PROPERTY(QString conflictTitleText READ conflictTitleText CONSTANT)

public:
    struct Values
    {
        QString date, party, subject, receiverName, remarks, type, filePath;
        bool confidential = false;
    };

    explicit RecordEditorController(QObject *parent = nullptr);

    // The inputs as the editor opens on `record`.
    [[nodiscard]] static Values initialValues(const RegisterTable &t, const Record &record);
    // "यो विवरण आवश्यक छ" for a text that is blank once trimmed, else empty.
    [[nodiscard]] static QString required(const QString &text);
    // The date field's message, or empty: required, and a value other than
    // the record's own (`original`) must begin with a real Gregorian
    // "YYYY-MM-DD" in ASCII digits (the register's date message otherwise):
    // anything else would be stored and never read back as a date.
    [[nodiscard]] static QString dateCheck(const RegisterTable &t, const QString &text,
                                           const QString &original);
    // The update body: every editable member, trimmed, in the register's order;
    // attachedFile only when not empty. A date still the record's own text
    // is sent as the record holds it (a date-time stays a date-time).
    [[nodiscard]] static Record fieldsMap(const RegisterTable &t, const Values &v,
                                          const Record &record = Record::object());
    // A copy of the record with the current inputs put in, for the letter.
    [[nodiscard]] static Record letterRecord(const RegisterTable &t, const Record &record,
                                             const Values &v);
    [[nodiscard]] static QString updateFailureMessage(const RegisterTable &t,
                                                      const QString &errorText);
    // What a save refused with the session keeps until its user signs in
    // again: the record as listed and the inputs. Kept under draftName(kind),
    // for the register's chooser page, which opens the editor on it again.
    [[nodiscard]] static QString draftName(RegisterKind kind)
    {
        return RegisterTable::of(kind).editorDraft;
    }
    [[nodiscard]] static QVariantMap draftOf(const QString &recordJson, const Values &v);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] Register::Kind kind() const { return m_table->kind(); }
    void setKind(Register::Kind kind);
    [[nodiscard]] QString recordJson() const { return m_recordJson; }
    void setRecordJson(const QString &json);
    [[nodiscard]] const Record &record() const { return m_record; }
    [[nodiscard]] RegisterTable *texts() const { return m_table; }
    [[nodiscard]] QString numberText() const;

    [[nodiscard]] QString date() const { return m_v.date; }
    void setDate(const QString &v) { setText(m_v.date, v); }
    [[nodiscard]] QString dateBsText() const;
    // The years the date picker offers, and the date field reads as BS.
    static constexpr int kFirstBsYear = 2070;
    static constexpr int kLastBsYear = 2099;
    [[nodiscard]] QString dateFieldText() const;
    void setDateFieldText(const QString &text);
    [[nodiscard]] QString dateHint() const;
    // A date picked in the BS picker: its Gregorian date goes into the field.
    Q_INVOKABLE void setPickedDate(int year, int month, int day);
    [[nodiscard]] QString party() const { return m_v.party; }
    void setParty(const QString &v) { setText(m_v.party, v); }
    [[nodiscard]] QString subject() const { return m_v.subject; }
    void setSubject(const QString &v) { setText(m_v.subject, v); }
    [[nodiscard]] QString receiverName() const { return m_v.receiverName; }
    void setReceiverName(const QString &v) { setText(m_v.receiverName, v); }
    [[nodiscard]] QString remarks() const { return m_v.remarks; }
    void setRemarks(const QString &v) { setText(m_v.remarks, v); }
    [[nodiscard]] QString type() const { return m_v.type; }
    void setType(const QString &v);
    [[nodiscard]] bool confidential() const { return m_v.confidential; }
    void setConfidential(bool v);
    [[nodiscard]] QString filePath() const { return m_v.filePath; }
    [[nodiscard]] QString fileName() const;
    [[nodiscard]] const Values &values() const { return m_v; }

    [[nodiscard]] QString dateError() const { return m_dateError; }
    [[nodiscard]] QString partyError() const { return m_partyError; }
    [[nodiscard]] QString subjectError() const { return m_subjectError; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] AttachmentUpload *upload() const { return m_upload; }
    [[nodiscard]] bool generating() const { return m_generating; }
    [[nodiscard]] bool askingKeepOrReplace() const { return m_letters->asking(); }
    [[nodiscard]] QString existingFileName() const { return m_letters->existingFileName(); }
    Q_INVOKABLE void keepBoth() { m_letters->keepBoth(); }
    Q_INVOKABLE void replace() { m_letters->replace(); }
    [[nodiscard]] bool actionsEnabled() const { return !m_saving && !m_generating; }
    [[nodiscard]] bool typeEnabled() const
    {
        return kind() == Register::Chalani || actionsEnabled();
    }
    [[nodiscard]] bool pickEnabled() const
    {
        return kind() == Register::Chalani ? !m_saving : actionsEnabled();
    }
    [[nodiscard]] bool switchEnabled() const { return pickEnabled(); }

    // Fills the inputs from a kept draft (the chooser opened the editor on it).
    Q_INVOKABLE void restoreDraft(const QVariantMap &draft);
    Q_INVOKABLE void save();
    Q_INVOKABLE void generateModel();
    Q_INVOKABLE void pickFile();

    [[nodiscard]] QVariantList conflictRows() const { return m_conflictRows; }
    // What changed between the record as loaded and as now stored, for the
    // members this editor sends.
    [[nodiscard]] static QVariantList conflictRowsFor(const RegisterTraits &t, const Record &loaded,
                                                      const Record &stored, const Record &mine);
    static const QString conflictTitle;
    [[nodiscard]] QString conflictTitleText() const { return conflictTitle; }
    // Saves over the other clerk's change (from the stored version).
    Q_INVOKABLE void keepMine();
    // Drops this editor's inputs for the record as stored.
    Q_INVOKABLE void takeTheirs();

signals:
    void conflictChanged();
    void servicesChanged();
    void recordChanged();
    void formChanged();
    void errorsChanged();
    void busyChanged();
    void keepOrReplaceChanged();
    // An update succeeded: the page runs its after-update action.
    void updated();
    void notice(const QString &text, bool success);

private:
    void setConflict(const Record &stored, const Record &mine);
    Record m_conflict;
    QVariantList m_conflictRows;
    QCoro::Task<> runSave(Record id, Values values, quint64 rejectionsBefore);
    QCoro::Task<> runGenerate(Record letter);
    QCoro::Task<> runPickFile();
    void setText(QString &field, const QString &value);

    QPointer<AppServices> m_services;
    RegisterTable *m_table;
    QString m_recordJson;
    Record m_record = Record::object();
    Values m_v;
    QString m_dateError, m_partyError, m_subjectError;
    bool m_saving = false;
    bool m_generating = false;
    bool m_picking = false;
    AttachmentUpload *m_upload = new AttachmentUpload(this);
    LetterFiles *m_letters = new LetterFiles(this);
};
