#pragma once
// State and actions of a register view (SeeDartaPage, SeeChalaniPage): the
// load of the register, the search text, the fiscal year, newest or oldest
// first, the table/cards choice, the count and what the content area shows. The two pages share
// this class; `kind` picks the register's table of differences. Only the newest load's outcome
// is shown.

#include "listload.h"
#include "registermodel.h"
#include "registertable.h"
#include "views/registerview.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class RegisterViewController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Register::Kind kind READ kind WRITE setKind NOTIFY registerChanged)
    Q_PROPERTY(RegisterTable *texts READ texts NOTIFY registerChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY registerChanged)
    Q_PROPERTY(QColor colourLight READ colourLight NOTIFY registerChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isTableView READ isTableView WRITE setIsTableView NOTIFY isTableViewChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY contentChanged)
    Q_PROPERTY(RegisterModel *model READ model CONSTANT)
    Q_PROPERTY(bool newestFirst READ newestFirst WRITE setNewestFirst NOTIFY newestFirstChanged)
    Q_PROPERTY(QStringList fiscalYearLabels READ fiscalYearLabels NOTIFY fiscalYearsChanged)
    Q_PROPERTY(int fiscalYearIndex READ fiscalYearIndex WRITE setFiscalYearIndex NOTIFY
                   fiscalYearIndexChanged)
    Q_PROPERTY(bool nepaliDigits READ nepaliDigits WRITE setNepaliDigits NOTIFY countTextChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countTextChanged)
    // The copy is shown while the changes since it are on their way.
    Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged)
    // The row at the top of the view (the view tells it as it scrolls).
    Q_PROPERTY(int firstVisibleRow READ firstVisibleRow WRITE setFirstVisibleRow NOTIFY
                   firstVisibleRowChanged)
    // Records that arrived above the first visible row; "३ नयाँ (3 new)", empty for none.
    Q_PROPERTY(int newRecords READ newRecords NOTIFY newRecordsChanged)
    Q_PROPERTY(QString newRecordsText READ newRecordsText NOTIFY newRecordsChanged)

public:
    // What the content area shows.
    enum class Content { Spinner, Error, Empty, Table, Cards };
    Q_ENUM(Content)

    explicit RegisterViewController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] Register::Kind kind() const { return m_table->kind(); }
    void setKind(Register::Kind kind);
    [[nodiscard]] RegisterTable *texts() const { return m_table; }
    [[nodiscard]] QColor colour() const { return m_table->accent; }
    [[nodiscard]] QColor colourLight() const { return m_table->accentLight; }
    [[nodiscard]] QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    [[nodiscard]] bool isTableView() const { return m_isTableView; }
    void setIsTableView(bool table);
    [[nodiscard]] ListLoad *load() { return &m_load; }
    [[nodiscard]] Content content() const;
    [[nodiscard]] QString emptyMessage() const;
    [[nodiscard]] RegisterModel *model() { return &m_model; }
    [[nodiscard]] bool newestFirst() const { return m_model.newestFirst(); }
    void setNewestFirst(bool newest);
    // "सबै (All)", then the register's fiscal years, newest first.
    [[nodiscard]] QStringList fiscalYearLabels() const;
    // Index into fiscalYearLabels(): 0 is every year.
    [[nodiscard]] int fiscalYearIndex() const { return m_model.fiscalYear() + 1; }
    void setFiscalYearIndex(int index);
    // Whether the count is written in Devanagari digits (the Nepali frame).
    [[nodiscard]] bool nepaliDigits() const { return m_nepaliDigits; }
    void setNepaliDigits(bool nepali);
    // Records shown of the register's records, "४२ / ३२०"; empty before a list is loaded.
    [[nodiscard]] QString countText() const;
    // What the view shows, in its order (the fiscal year and search
    // applied): indices into shownList().
    [[nodiscard]] const std::vector<qsizetype> &shownRecords() const
    {
        return m_model.shownIndices();
    }
    [[nodiscard]] const RecordList &shownList() const { return m_model.list(); }

    [[nodiscard]] bool updating() const;
    [[nodiscard]] int firstVisibleRow() const { return m_firstVisibleRow; }
    void setFirstVisibleRow(int row);
    [[nodiscard]] int newRecords() const { return m_newRecords; }
    [[nodiscard]] QString newRecordsText() const { return newRecordsText(m_newRecords); }
    [[nodiscard]] static QString newRecordsText(int count);
    // The chip: the view goes to the top, where the new records are.
    Q_INVOKABLE void showNewRecords();

    // Starts a new load; the previous outcome stays replaced by the spinner
    // until this one ends. Search text and layout are kept.
    Q_INVOKABLE void refresh();

    // Card grid columns for the grid's own width: 3 above 1000, 2 above 650, else 1.
    Q_INVOKABLE static int gridColumns(qreal width);
    // Card height for a column width (cards are 1.6 times as wide as high).
    Q_INVOKABLE static qreal cardHeight(qreal cardWidth) { return cardWidth / 1.6; }
    // The table is at least the window's width (unzoomed) less 320.
    Q_INVOKABLE static qreal tableWidth(qreal windowWidth, qreal columnsWidth);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void registerChanged();
    void searchQueryChanged();
    void isTableViewChanged();
    void contentChanged();
    void newestFirstChanged();
    void fiscalYearsChanged();
    void fiscalYearIndexChanged();
    void countTextChanged();
    void updatingChanged();
    void firstVisibleRowChanged();
    void newRecordsChanged();
    // The view shows `row` at its top (after changes arrived, or the chip).
    void positionAt(int row);

private:
    QCoro::Task<> runLoad(ListLoad::Ticket ticket, RegisterKind kind);
    // The register's current list changed in place: the rows follow it.
    QCoro::Task<> follow(RegisterKind kind);
    void setNewRecords(int count);

    QPointer<AppServices> m_services;
    RegisterTable *m_table;
    RegisterModel m_model;
    QString m_searchQuery;
    bool m_isTableView = true;
    bool m_nepaliDigits = true;
    int m_firstVisibleRow = 0;
    int m_newRecords = 0;
    bool m_following = false;
    bool m_followAgain = false;
    QMetaObject::Connection m_listsChanged;
    QMetaObject::Connection m_listsUpdating;
    ListLoad m_load;
};
