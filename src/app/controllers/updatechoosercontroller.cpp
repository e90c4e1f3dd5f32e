/*
 * Fetches one register's records and offers those a search keeps as list rows. The rows are
 * indices into the fetched list, so the records stay where they are and a card's text is built
 * when a view asks for it. A load replaces the list and applies the search in force, while a new
 * search only recomputes the rows. Each load carries a ticket, and an answer whose ticket is no
 * longer current is dropped before it touches the model.
 */
#include "updatechoosercontroller.h"

#include "appservices.h"
#include "recordeditorcontroller.h"

UpdateChooserController::UpdateChooserController(QObject *parent)
    : QAbstractListModel(parent), m_table(&registerTraits(RegisterKind::Darta)),
      m_load([this] { _loadRecords(); }, this)
{
}

UpdateChooserController::Card UpdateChooserController::cardOf(const RegisterTraits &t,
                                                              const RecordList &list, qsizetype i)
{
    const RecordList::Field numberField = registerTraits(t.kind).numberField;
    Card c;
    const bool hasNumber = list.has(i, numberField);
    const QString number = list.text(i, numberField);
    // A record without a number gets "-" here, but the prefix followed by "N/A" in numberLine.
    c.number = hasNumber ? number : QStringLiteral("-");
    c.numberLine = t.numberPrefix + (hasNumber ? number : QStringLiteral("N/A"));
    c.subject = list.has(i, RecordList::Subject) ? list.text(i, RecordList::Subject)
                                                 : QStringLiteral("विषय नभएको");
    c.attachedFile = list.text(i, RecordList::AttachedFile);
    c.hasAttachment = !c.attachedFile.trimmed().isEmpty();
    return c;
}

void UpdateChooserController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
    // m_services is assigned before this call, because a load started from it reads m_services.
    m_load.servicesSet(m_services);
}

void UpdateChooserController::setIsChalani(bool value)
{
    if (value == isChalani()) return;
    m_table = &registerTraits(value ? RegisterKind::Chalani : RegisterKind::Darta);
    emit isChalaniChanged();
}

QString UpdateChooserController::countText() const
{
    return QString::number(count()) + m_table->countSuffix;
}

void UpdateChooserController::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query) return;
    m_searchQuery = query;
    emit searchQueryChanged();
    records::SearchQuery search(query);
    // The parsed texts are compared, so typing that leaves them equal keeps the rows, though
    // searchQuery still reports the text as typed.
    if (search.text() == m_search.text()) return;
    // Must be asked before m_search is replaced. When the new search narrows the old one, only the
    // rows already shown need testing: rows {0, 3, 7} can become {0, 7} without reading the rest
    // of the list.
    const bool narrows = search.narrows(m_search);
    m_search = std::move(search);
    if (!narrows) {
        setRows(nullptr);
        return;
    }
    const std::vector<qsizetype> previous = m_rows;
    setRows(&previous);
}

// Null candidates mean the whole list, whereas an empty vector yields no rows. An empty search
// keeps each candidate.
std::vector<qsizetype>
UpdateChooserController::matchingRows(const std::vector<qsizetype> *candidates) const
{
    const RecordList::Field numberField = registerTraits(m_table->kind).numberField;
    std::vector<qsizetype> rows;
    const auto consider = [&](qsizetype i) {
        if (m_search.isEmpty() || m_search.matches(m_list, i, {numberField, RecordList::Subject}))
            rows.push_back(i);
    };
    if (candidates) {
        for (const qsizetype i : *candidates)
            consider(i);
    } else {
        for (qsizetype i = 0; i < m_list.size(); ++i)
            consider(i);
    }
    return rows;
}

void UpdateChooserController::setRows(const std::vector<qsizetype> *candidates)
{
    std::vector<qsizetype> rows = matchingRows(candidates);
    // Equal indices mean the same records only while m_list is unchanged, which is why runLoad
    // does its own reset instead of calling this.
    if (rows == m_rows) return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}

int UpdateChooserController::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UpdateChooserController::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const Card c = cardOf(*m_table, m_list, m_rows[size_t(index.row())]);
    switch (role) {
    case NumberRole:
        return c.number;
    case SubjectRole:
        return c.subject;
    case NumberLineRole:
        return c.numberLine;
    case AttachedFileRole:
        return c.attachedFile;
    case HasAttachmentRole:
        return c.hasAttachment;
    default:
        return {};
    }
}

QHash<int, QByteArray> UpdateChooserController::roleNames() const
{
    return {{NumberRole, "number"},
            {SubjectRole, "subject"},
            {NumberLineRole, "numberLine"},
            {AttachedFileRole, "attachedFile"},
            {HasAttachmentRole, "hasAttachment"}};
}

QString UpdateChooserController::recordJson(int row) const
{
    // `row` counts the shown rows and is mapped through m_rows; outside them the text is empty.
    if (row < 0 || row >= int(m_rows.size())) return {};
    const std::string_view raw = m_list.rawRecord(m_rows[size_t(row)]);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QVariantMap UpdateChooserController::takeEditorDraft() const
{
    if (!m_services) return {};
    return m_services->session()
        ->takeDraft(RecordEditorController::draftName(m_table->kind))
        .value_or(QVariantMap());
}

void UpdateChooserController::_loadRecords()
{
    runLoad(m_load.begin(), m_table->kind);
}

QCoro::Task<> UpdateChooserController::runLoad(ListLoad::Ticket ticket, RegisterKind kind)
{
    // Locals of a coroutine live outside its try blocks: GCC 12 may destroy
    // an object declared inside a try block around a co_await twice.
    std::optional<RecordList> list;
    // Without services the list stays unset, which ends below as a failed load.
    if (m_services) {
        try {
            auto fetching = m_services->registerLists().load(kind, ticket.first());
            list = co_await fetching;
        } catch (const std::exception &) {
            // the panel shows its fixed text, not the failure's
        }
    }
    if (!ticket.current()) co_return; // a newer request owns the body
    // List and rows change within one reset, since the old indices do not fit the new list. A
    // failure leaves both empty.
    beginResetModel();
    m_list = list.value_or(RecordList());
    m_rows = matchingRows(nullptr);
    endResetModel();
    emit countChanged();
    // Emptiness is judged by the list and not by the rows, so a search without matches does not
    // pass for an empty register.
    if (list)
        m_load.succeed(ticket, m_list.isEmpty());
    else
        m_load.fail(ticket, {});
}
