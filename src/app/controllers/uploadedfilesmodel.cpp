/*
 * Keeps all uploaded files and shows a part of them through m_rows, a rising list of indices into
 * m_files, so narrowing never reorders entries. setFiles rebuilds the search keys and the fiscal
 * years along with the files; the search and year setters then only work out m_rows again.
 * m_files, m_names and m_nameKeys run parallel and have to change together.
 */
#include "uploadedfilesmodel.h"

#include "attachments/attachment.h"
#include "registertable.h"
#include "views/recordchoice.h"
#include "views/registerview.h"

#include <map>

void UploadedFilesModel::setFiles(std::vector<attachments::UploadedFile> files)
{
    beginResetModel();
    // The chosen fiscal year stays chosen when the new files have it.
    const std::optional<quint64> year =
        m_year >= 0 ? std::optional(m_years[size_t(m_year)].firstYear) : std::nullopt;
    m_files = std::move(files);
    m_names.clear();
    m_nameKeys.clear();
    // Sorted by first year with one entry per year; the first label met for a year is the one
    // kept.
    std::map<quint64, QString> years;
    for (const attachments::UploadedFile &f : m_files) {
        m_names.push_back(attachments::shownFileName(f.path).toLower().toStdString());
        m_nameKeys.push_back(records::romanised(m_names.back()));
        if (f.year) years.try_emplace(*f.year, f.fiscalYear);
    }
    m_years.clear();
    m_year = -1;
    // Walks the map backwards for newest first. With years 2080 and 2081 and 2080 chosen before,
    // 2081 gets place 0 and 2080 place 1, so m_year becomes 1. A year that is gone leaves -1, all
    // years.
    for (auto it = years.rbegin(); it != years.rend(); ++it) {
        if (year && it->first == *year) m_year = int(m_years.size());
        m_years.push_back({it->first, it->second});
    }
    // Set directly rather than through setRows, which would skip the reset when the indices happen
    // to be equal although the files behind them are new.
    m_rows = keptRows();
    endResetModel();
    emit fiscalYearsChanged();
    emit countChanged();
}

QStringList UploadedFilesModel::fiscalYearLabels() const
{
    return views::fiscalYearLabels(m_years);
}

bool UploadedFilesModel::inYear(size_t i) const
{
    // A file without a year equals no chosen year, so it shows only under all years.
    return m_year < 0 || m_files[i].year == m_years[size_t(m_year)].firstYear;
}

bool UploadedFilesModel::keeps(size_t i) const
{
    if (!inYear(i)) return false;
    if (m_search.isEmpty()) return true;
    const attachments::UploadedFile &f = m_files[i];
    return m_search.inText(m_names[i]) || m_search.inKey(m_nameKeys[i]) ||
           views::matches(f.list, f.index, registerTraits(f.kind).numberField, m_search);
}

std::vector<qsizetype> UploadedFilesModel::keptRows() const
{
    std::vector<qsizetype> rows;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (keeps(i)) rows.push_back(qsizetype(i));
    return rows;
}

void UploadedFilesModel::setFiscalYearIndex(int index)
{
    // One more index than there are years is valid, as 0 stands for all. With three years, 3 picks
    // m_year 2, while 4 falls back to 0.
    if (index < 0 || index > int(m_years.size())) index = 0;
    if (index - 1 == m_year) return;
    m_year = index - 1;
    setRows(keptRows());
}

void UploadedFilesModel::setQuery(const QString &searchQuery)
{
    records::SearchQuery search(searchQuery);
    if (search.text() == m_search.text()) return;
    // Has to be asked before m_search is replaced by the new search.
    const bool narrows = search.narrows(m_search);
    m_search = std::move(search);
    if (!narrows) {
        setRows(keptRows());
        return;
    }
    std::vector<qsizetype> rows;
    // A narrower search can only drop rows, so testing those now shown is enough. They already fit
    // the chosen year, because a change of year works out m_rows anew.
    for (const qsizetype i : m_rows)
        if (keeps(size_t(i))) rows.push_back(i);
    setRows(std::move(rows));
}

void UploadedFilesModel::setRows(std::vector<qsizetype> rows)
{
    // A reset makes views rebuild their rows, so an unchanged result is left alone.
    if (rows == m_rows) return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}

int UploadedFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UploadedFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size())) return {};
    const attachments::UploadedFile &f = shownFile(index.row());
    switch (role) {
    case FileNameRole:
        return attachments::shownFileName(f.path);
    case NumberLineRole:
        return f.numberLine();
    case SubjectRole:
        return f.subjectText();
    case PathRole:
        return f.path;
    case KindRole:
        return int(Register::of(f.kind));
    default:
        return {};
    }
}

QHash<int, QByteArray> UploadedFilesModel::roleNames() const
{
    return {
        {FileNameRole, "fileName"}, {NumberLineRole, "numberLine"},
        {SubjectRole, "subject"},   {PathRole, "path"},
        {KindRole, "kind"},
    };
}
