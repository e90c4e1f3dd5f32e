#pragma once
// The update chooser's list: the records of one register, fetched when the
// page starts and fresh from the server on each refresh, newest first,
// narrowed by the register views' fiscal-year chooser and search
// (views::RecordChoice). The body follows the newest request only: an older
// answer that arrives later is dropped.

#include "listload.h"
#include "records/recordlist.h"
#include "registertable.h"
#include "views/recordchoice.h"

#include <QAbstractListModel>
#include <QPointer>

#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcorotask.h>

#include "appservices.h"

class UpdateChooserController : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Register::Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(RegisterTable *texts READ texts NOTIFY kindChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QStringList fiscalYearLabels READ fiscalYearLabels NOTIFY fiscalYearsChanged)
    Q_PROPERTY(int fiscalYearIndex READ fiscalYearIndex WRITE setFiscalYearIndex NOTIFY
                   fiscalYearIndexChanged)

public:
    enum Role {
        NumberRole = Qt::UserRole + 1, // number text, or "-"
        SubjectRole,                   // subject, or "विषय नभएको"
        NumberLineRole,                // prefix, number and fiscal year, or prefix and "N/A"
        AttachedFileRole,              // as held (untrimmed)
        HasAttachmentRole,             // attachedFile, trimmed, is not empty
    };

    struct Card
    {
        QString number, subject, numberLine, attachedFile;
        bool hasAttachment = false;
    };
    // What the card of record i shows.
    [[nodiscard]] static Card cardOf(const RegisterTable &t, const RecordList &list, qsizetype i);

    explicit UpdateChooserController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] Register::Kind kind() const { return m_table->kind(); }
    void setKind(Register::Kind kind);
    [[nodiscard]] RegisterTable *texts() const { return m_table; }
    [[nodiscard]] ListLoad *load() { return &m_load; }
    // Records shown (those the search keeps).
    [[nodiscard]] int count() const { return int(m_choice.rows().size()); }
    [[nodiscard]] QString searchQuery() const { return m_choice.query(); }
    void setSearchQuery(const QString &query);
    // "सबै (All)", then the register's fiscal years, newest first.
    [[nodiscard]] QStringList fiscalYearLabels() const { return m_choice.fiscalYearLabels(); }
    [[nodiscard]] int fiscalYearIndex() const { return m_choice.fiscalYearIndex(); }
    void setFiscalYearIndex(int index);
    [[nodiscard]] QString countText() const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The record of row i as its JSON text, for the editor.
    Q_INVOKABLE QString recordJson(int row) const;
    // An editor's inputs kept across an ended session, once its user signed
    // in again (with the record as "recordJson"); empty when there are none.
    Q_INVOKABLE QVariantMap takeEditorDraft() const;

    Q_INVOKABLE void loadRecords();
    Q_INVOKABLE void refresh() { loadRecords(); }

    void classBegin() override {}
    void componentComplete() override { m_load.completed(); }

signals:
    void servicesChanged();
    void kindChanged();
    void countChanged();
    void searchQueryChanged();
    void fiscalYearsChanged();
    void fiscalYearIndexChanged();

private:
    QCoro::Task<> runLoad(ListLoad::Ticket ticket, RegisterKind kind);
    // A list kept current by change cursors moved: the cards take it, the
    // search and the fiscal year kept.
    QCoro::Task<> follow(RegisterKind kind);
    // Shows `list` in `order` and ends `ticket`'s load with it (a default
    // ticket: the list followed a change, no load to end).
    void show(const ListLoad::Ticket &ticket, std::optional<RecordList> list,
              RecordList::Field numberField, views::RegisterOrder order);
    QMetaObject::Connection m_listChanged;

    QPointer<AppServices> m_services;
    RegisterTable *m_table;
    // The model's rows follow a change of the choice's rows.
    void rowsChanged();

    views::RecordChoice m_choice;
    ListLoad m_load;
};
