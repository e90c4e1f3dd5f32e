#pragma once
// State and actions of the Word model page (WordModelPage): the chosen
// register and its records, the letter ("model") made for one record,
// written to the documents folder (asking first before it replaces a file it
// did not write or that was edited since), opened, and saved as a copy.

#include "listload.h"
#include "records/record.h"
#include "records/recordlist.h"
#include "registertable.h"
#include "views/recordchoice.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

class AppServices;
class LetterFiles;
Q_MOC_INCLUDE("appservices.h")

// The rows of the list pane: the register's records newest first, of the
// chosen fiscal year, that the search keeps (views::RecordChoice); each with
// its position (from 1), title (number with fiscal year, subject) and the
// line beneath (the BS date, the type).
class WordModelRecords : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by WordModelController")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { PositionRole = Qt::UserRole + 1, TitleRole, DetailRole };
    using QAbstractListModel::QAbstractListModel;

    void reset(const RecordList &list, RegisterKind kind, views::RegisterOrder order);
    [[nodiscard]] const RecordList &list() const { return m_choice.list(); }
    [[nodiscard]] const views::RecordChoice &choice() const { return m_choice; }
    void setQuery(const QString &query);
    void setFiscalYearIndex(int index);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void rowsChanged();

    views::RecordChoice m_choice;
    RegisterKind m_kind = RegisterKind::Darta;
};

class WordModelController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Register::Kind kind READ kind NOTIFY kindChanged)
    Q_PROPERTY(QColor kindColour READ kindColour NOTIFY kindChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(bool creating READ creating NOTIFY stateChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY stateChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY stateChanged)
    Q_PROPERTY(bool hasModel READ hasModel NOTIFY stateChanged)
    Q_PROPERTY(QString modelFile READ modelFile NOTIFY stateChanged)
    Q_PROPERTY(WordModelRecords *records READ records CONSTANT)
    // The keep-or-replace question: shown while a letter waits for it.
    Q_PROPERTY(bool askingKeepOrReplace READ askingKeepOrReplace NOTIFY stateChanged)
    Q_PROPERTY(QString existingFileName READ existingFileName NOTIFY stateChanged)
    // The search and the fiscal year, as the register views have them.
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY filterChanged)
    Q_PROPERTY(QStringList fiscalYearLabels READ fiscalYearLabels NOTIFY filterChanged)
    Q_PROPERTY(
        int fiscalYearIndex READ fiscalYearIndex WRITE setFiscalYearIndex NOTIFY filterChanged)

public:
    explicit WordModelController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] Register::Kind kind() const { return Register::of(m_kind); }
    [[nodiscard]] QColor kindColour() const;
    [[nodiscard]] bool loading() const { return m_load.state() == ListLoad::State::Loading; }
    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] QString loadError() const { return m_load.failure(); }
    // What the list pane shows.
    [[nodiscard]] ListLoad *load() { return &m_load; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] bool hasModel() const { return !m_modelBytes.isEmpty(); }
    [[nodiscard]] QString modelFile() const { return m_modelFile; }
    [[nodiscard]] WordModelRecords *records() { return &m_records; }
    [[nodiscard]] bool askingKeepOrReplace() const;
    [[nodiscard]] QString existingFileName() const;
    [[nodiscard]] QString searchQuery() const { return m_records.choice().query(); }
    void setSearchQuery(const QString &query);
    [[nodiscard]] QStringList fiscalYearLabels() const
    {
        return m_records.choice().fiscalYearLabels();
    }
    [[nodiscard]] int fiscalYearIndex() const { return m_records.choice().fiscalYearIndex(); }
    void setFiscalYearIndex(int index);

    // A segment of the switch: sets the kind and loads its records (also
    // when it is the kind already shown, which retries a failed load).
    Q_INVOKABLE void chooseKind(Register::Kind kind) { choose(Register::toKind(kind)); }
    void choose(RegisterKind kind);
    Q_INVOKABLE void loadRecords();
    // Generates the model of the record at row `index` of the list shown.
    Q_INVOKABLE void createModel(int index);
    // The answers to the keep-or-replace question: write the letter beside
    // the existing file ("Darta_12_2081-82 (2).docx"), or over it.
    Q_INVOKABLE void keepBoth();
    Q_INVOKABLE void replace();
    Q_INVOKABLE void downloadModel();
    Q_INVOKABLE void openModel();
    Q_INVOKABLE void showMessage(const QString &text, bool error = false);

    // Row title: the record number (or "-"), "  |  ", the subject (or a fallback).
    [[nodiscard]] static QString recordTitle(RegisterKind kind, const Record &record);
    [[nodiscard]] static QString titleText(const std::optional<QString> &number,
                                           const std::optional<QString> &subject);
    // The line beneath: documentDate (a BS date when readable, or "-"), "  |  ",
    // documentType (or "-").
    [[nodiscard]] static QString recordDetail(const Record &record);
    // The page's message for a failed generation, by the error's text.
    [[nodiscard]] static QString generationFailureText(const QString &errorText);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void kindChanged();
    void stateChanged();
    void filterChanged();
    // A transient notice: green when `success`, red otherwise.
    void notice(const QString &text, bool success);

private:
    QCoro::Task<> runLoad(ListLoad::Ticket ticket, RegisterKind kind);
    QCoro::Task<> create(ListLoad::Ticket ticket, RegisterKind kind, Record record);
    void finishCreating(const ListLoad::Ticket &ticket, const QString &failure,
                        const QByteArray &bytes, const QString &path);
    QCoro::Task<> download(RegisterKind kind, Record record, QByteArray bytes);

    QPointer<AppServices> m_services;
    WordModelRecords m_records;
    RegisterKind m_kind = RegisterKind::Darta;
    bool m_creating = false;
    int m_selectedIndex = -1;    // the row shown of the selected record
    qsizetype m_selectedAt = -1; // the selected record in the list
    // The selected record's row again, after the rows changed.
    void findSelectedRow();
    Record m_selectedRecord;
    QByteArray m_modelBytes;
    QString m_modelFile;
    ListLoad m_load;
    ListLoad::Ticket m_listTicket; // the load whose list is shown
    LetterFiles *m_letters;        // writes the letter, asking before it replaces a file
};
