#pragma once
// State and actions of the spreadsheet export page (ExcelExportPage): both
// registers fetched together, the tab, fiscal year and search that choose
// the current records (newest first, as the register views show them:
// views::RecordChoice), the eleven-column table, and the export of exactly
// those records to CSV or XLSX.
//
// A register's cells (its prepared sheet: about as large as a third of its
// list) are worked out the first time they are needed: when the page is
// shown with that register's tab, or when that register is exported. The
// dashboard makes this page at start, and most sessions never open it.

#include "documents/exportcolumns.h"
#include "listload.h"
#include "records/recordlist.h"
#include "registertable.h"
#include "views/recordchoice.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcorotask.h>
#include <vector>

class AppServices;
Q_MOC_INCLUDE("appservices.h")

// The table of the current records: their prepared cells, as the table shows them.
class ExportTableModel : public QAbstractTableModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ExcelExportController")

public:
    using QAbstractTableModel::QAbstractTableModel;

    void reset(std::shared_ptr<const documents::ExportSheet> sheet, std::vector<qsizetype> rows);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    std::shared_ptr<const documents::ExportSheet> m_sheet;
    std::vector<qsizetype> m_rows;
};

class ExcelExportController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Register::Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // Whether the page is on screen (the page binds its visibility; true
    // when nothing sets it).
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The fetch of both lists. A failed one keeps the lists before it (told
    // by a notice), so the table area shows those rather than the failure.
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    // The lists are being fetched, or the shown register's cells prepared.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    Q_PROPERTY(int count READ count NOTIFY currentChanged)
    // The shown register's fiscal years ("सबै (All)" first) and the chosen one.
    Q_PROPERTY(QStringList fiscalYearLabels READ fiscalYearLabels NOTIFY currentChanged)
    Q_PROPERTY(
        int fiscalYearIndex READ fiscalYearIndex WRITE setFiscalYearIndex NOTIFY currentChanged)
    Q_PROPERTY(QStringList headers READ headers CONSTANT)
    Q_PROPERTY(ExportTableModel *table READ table CONSTANT)

public:
    explicit ExcelExportController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    // The register whose tab is shown.
    [[nodiscard]] Register::Kind kind() const { return Register::of(m_selected); }
    void setKind(Register::Kind kind) { setSelected(Register::toKind(kind)); }
    void setSelected(RegisterKind kind);
    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);
    [[nodiscard]] ListLoad *load() { return &m_load; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool exporting() const { return m_exporting; }
    [[nodiscard]] int count() const { return int(m_current.size()); }
    [[nodiscard]] QStringList fiscalYearLabels() const
    {
        return registerOf(m_selected).choice.fiscalYearLabels();
    }
    [[nodiscard]] int fiscalYearIndex() const
    {
        return registerOf(m_selected).choice.fiscalYearIndex();
    }
    // Each register keeps its own chosen year.
    void setFiscalYearIndex(int index);
    [[nodiscard]] QStringList headers() const;
    [[nodiscard]] ExportTableModel *table() { return &m_table; }

    Q_INVOKABLE void loadData();
    Q_INVOKABLE void exportToExcelCSV();

    // The notice of a failed load, by the error's text.
    [[nodiscard]] static QString loadFailureText(const QString &errorText);
    // "Darta" or "Chalani", "_Export_", the milliseconds since 1970, ".csv".
    [[nodiscard]] static QString defaultFileName(RegisterKind kind, qint64 msecsSinceEpoch);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void kindChanged();
    void searchTextChanged();
    void shownChanged();
    void loadingChanged();
    void exportingChanged();
    void currentChanged();
    // A transient notice: green when `success`, red otherwise.
    void notice(const QString &text, bool success);

private:
    using SheetPtr = std::shared_ptr<const documents::ExportSheet>;
    struct Tab
    {
        RecordList list;
        SheetPtr sheet; // null until prepared
        bool preparing = false;
        views::RecordChoice choice; // over `list`
    };
    QCoro::Task<> runLoad(ListLoad::Ticket ticket);
    QCoro::Task<> runExport(RegisterKind kind, RecordList list, SheetPtr sheet,
                            std::vector<qsizetype> rows);
    QCoro::Task<> prepare(RegisterKind kind);
    [[nodiscard]] Tab &registerOf(RegisterKind kind)
    {
        return kind == RegisterKind::Chalani ? m_chalanis : m_dartas;
    }
    [[nodiscard]] const Tab &registerOf(RegisterKind kind) const
    {
        return kind == RegisterKind::Chalani ? m_chalanis : m_dartas;
    }
    void updateCurrent();
    // Loading while fetching, or while the shown register has no cells yet
    // (whose preparation it then starts).
    void updateLoading();
    void setLoading(bool loading);
    void setExporting(bool exporting);

    QPointer<AppServices> m_services;
    ExportTableModel m_table;
    Tab m_dartas;
    Tab m_chalanis;
    std::vector<qsizetype> m_current;
    RegisterKind m_selected = RegisterKind::Darta;
    QString m_searchText;
    ListLoad m_load;
    bool m_loading = true;    // as loading() last told, so that loadingChanged means a change
    bool m_haveLists = false; // a fetch has succeeded
    bool m_shown = true;
    bool m_exporting = false;
};
