#pragma once
// The rows of a register view over a loaded RecordList: the records of the
// chosen fiscal year that the search keeps, newest or oldest first, each
// turned into the texts its card and table row show. Rows are formatted when a view asks for them
// (the views build delegates only for what is on screen) and a few hundred are kept.
// The load's state is the controller's (its ListLoad).

#include "records/recordlist.h"
#include "records/searchquery.h"
#include "views/registerorder.h"
#include "views/registerview.h"
#include "views/tablerow.h"

#include <QAbstractListModel>
#include <QCache>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class RegisterModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by RegisterViewController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NumberRole = Qt::UserRole + 1, // number text, or "#"
        SubjectRole,                   // subject, or "विषय नभएको"
        ReceiverRole,                  // formatted receiverInfo
        DateRole,                      // formatted documentDate
        DocumentTypeRole,              // documentType, or "पत्र"
        FinancialYearRole,             // formatted financialYear
        AttachmentRole,                // the trimmed attachment reference
        HasAttachmentRole,             // the trimmed reference is not empty
        RemarksRole,                   // formatted remarks
    };

    using Row = views::TableRow;
    [[nodiscard]] static Row rowOf(const RegisterTraits &table, const RecordList &list,
                                   qsizetype i);

    explicit RegisterModel(QObject *parent = nullptr);

    void setTable(const RegisterTraits &table);
    // A newly loaded list; the filter runs again with the current query. The
    // order (views::registerOrder) is worked out here unless given.
    void setList(RecordList list);
    void setList(RecordList list, views::RegisterOrder order);

    // A list changed in place (other clients' changes, a save's answer): the
    // rows again, worked out off the UI thread from what the model shows now
    // (prepareUpdate), then applied as removed and inserted rows so that the
    // views keep their place. An update made for other choices (the query,
    // the year or the order changed meanwhile) is applied as a new list.
    struct Update
    {
        RecordList list;
        views::RegisterOrder order;
        int year = -1;
        std::vector<qsizetype> inYear;
        std::vector<qsizetype> rows;
        bool inPlace = false;      // the rows kept stay in their order
        std::vector<int> removed;  // old row positions, ascending
        std::vector<int> inserted; // new row positions, ascending
        quint64 generation = 0;
    };
    struct Shown
    {
        RecordList list;
        std::vector<qsizetype> rows;
        std::optional<quint64> yearStart;
        bool newestFirst = true;
        records::SearchQuery search;
        RecordList::Field numberField = RecordList::DartaNumber;
        quint64 generation = 0;
    };
    [[nodiscard]] Shown shown() const;
    [[nodiscard]] static Update prepareUpdate(const Shown &shown, RecordList list,
                                              views::RegisterOrder order);
    // Applies `update`; returns how many rows were inserted above `firstRow`
    // and sets `firstRow` to where that row is now.
    int applyUpdate(Update update, int *firstRow);
    // Newest first (the default) or oldest first.
    void setNewestFirst(bool newest);
    [[nodiscard]] bool newestFirst() const { return m_newestFirst; }
    // The fiscal year shown: an index into fiscalYears(), or -1 for all.
    void setFiscalYear(int year);
    [[nodiscard]] int fiscalYear() const { return m_year; }
    [[nodiscard]] const std::vector<views::FiscalYear> &fiscalYears() const
    {
        return m_order.years;
    }
    // The search text as typed; the rows become the records it keeps.
    void setQuery(const QString &searchQuery);

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] const RecordList &list() const { return m_list; }
    // The records shown, in the order shown (indices into list()).
    [[nodiscard]] const std::vector<qsizetype> &shownIndices() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void fiscalYearsChanged();
    void countChanged();

private:
    void setRows(std::vector<qsizetype> rows);
    // The rows again from the order, the fiscal year and the query.
    void refilter();
    // The rows a search looks among: the fiscal year's, or for a receipt's
    // code every record.
    [[nodiscard]] const std::vector<qsizetype> &searched() const;
    const Row &row(int r) const;

    const RegisterTraits *m_table;
    RecordList m_list;
    QString m_query;
    records::SearchQuery m_search;
    views::RegisterOrder m_order;
    bool m_newestFirst = true;
    int m_year = -1;
    std::vector<qsizetype> m_inYear; // the records of the fiscal year, in the chosen order
    std::vector<qsizetype> m_rows;
    mutable QCache<qsizetype, Row> m_formatted{512};
    quint64 m_generation = 0; // advanced by every change of what is chosen
};
