#pragma once
// The rows of the uploaded files page: one per attachment of either
// register, Darta entries first, each register newest first; those of the
// chosen fiscal year that a search keeps: the file name as shown, or what
// the register views' search matches (views::matches). The load's state is
// the controller's (its ListLoad).

#include "attachments/uploadedfiles.h"
#include "records/searchquery.h"
#include "views/registerorder.h"

#include <QStringList>

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <string>
#include <vector>

class UploadedFilesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by UploadedFilesController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        FileNameRole = Qt::UserRole + 1, // the path's last piece, decoded (shownFileName)
        NumberLineRole,                  // "<label>  •  नं. <number>"
        SubjectRole,                     // subject, or the placeholder
        PathRole,                        // the trimmed reference
        KindRole,                        // the register (Register::Kind), for its colours
    };

    explicit UploadedFilesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setFiles(std::vector<attachments::UploadedFile> files);
    [[nodiscard]] const std::vector<attachments::UploadedFile> &files() const { return m_files; }
    // The search text as typed; the rows become the entries it keeps.
    void setQuery(const QString &searchQuery);
    // Index into fiscalYearLabels(): 0 is every year.
    void setFiscalYearIndex(int index);
    [[nodiscard]] int fiscalYearIndex() const { return m_year + 1; }
    [[nodiscard]] QStringList fiscalYearLabels() const;
    // The entry of row `row` (of those shown).
    [[nodiscard]] const attachments::UploadedFile &shownFile(int row) const
    {
        return m_files[size_t(m_rows[size_t(row)])];
    }

    [[nodiscard]] int count() const { return int(m_rows.size()); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void fiscalYearsChanged();
    void countChanged();

private:
    [[nodiscard]] bool keeps(size_t file) const;
    [[nodiscard]] bool inYear(size_t file) const;
    void setRows(std::vector<qsizetype> rows);
    // Every file the year and the search keep.
    [[nodiscard]] std::vector<qsizetype> keptRows() const;

    std::vector<attachments::UploadedFile> m_files;
    std::vector<std::string> m_names;    // per file: its name, lower-cased (UTF-8)
    std::vector<std::string> m_nameKeys; // and that name's romanised key
    records::SearchQuery m_search;
    std::vector<views::FiscalYear> m_years; // of both registers, newest first
    int m_year = -1;                        // index into m_years, -1 for all
    std::vector<qsizetype> m_rows;          // indices into m_files
};
