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
};
