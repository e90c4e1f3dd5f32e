/*
 * Offers a register's records as a list model of cards from which one is picked for editing. The
 * choice object m_choice holds the list, the search text and the fiscal year, and maps a row to a
 * record; this class turns its changes into model resets and signals. Both ways of getting
 * records, runLoad() for a requested load and follow() for a list that changed later, sort on a
 * worker thread and end in show(), which swaps the rows and then settles the load's state.
 */
#include "updatechoosercontroller.h"

#include "appservices.h"
#include "recordeditorcontroller.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

UpdateChooserController::UpdateChooserController(QObject *parent)
    : QAbstractListModel(parent), m_table(&RegisterTable::of(RegisterKind::Darta)),
      m_load([this] { loadRecords(); }, this)
{
}

// A record without a number still gets a card: "-" as its number, and "N/A" after the prefix in
// the number line. A missing subject gets a fixed text in the same way.
UpdateChooserController::Card UpdateChooserController::cardOf(const RegisterTable &t,
                                                              const RecordList &list, qsizetype i)
{
    const RecordList::Field numberField = t.traits.numberField;
    Card c;
    const bool hasNumber = list.has(i, numberField);
    const QString number = list.text(i, numberField);
    c.number = hasNumber ? number : QStringLiteral("-");
    c.numberLine =
        t.numberPrefix +
        (hasNumber ? views::numberWithYear(number, list.text(i, RecordList::FinancialYear))
                   : QStringLiteral("N/A"));
    c.subject = list.has(i, RecordList::Subject) ? list.text(i, RecordList::Subject)
                                                 : QStringLiteral("विषय नभएको");
    c.attachedFile = list.text(i, RecordList::AttachedFile);
    // A file name made only of blanks counts as no attachment.
    c.hasAttachment = !c.attachedFile.trimmed().isEmpty();
    return c;
}

void UpdateChooserController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    disconnect(m_listChanged);
    if (m_services)
        m_listChanged = connect(&m_services->registerLists(), &RegisterLists::listChanged, this,
                                [this](RegisterKind kind) { follow(kind); });
    emit servicesChanged();
    m_load.servicesSet(m_services);
}

// Neither reloads nor resets the rows. loadRecords() reads the kind when it starts, so set it
// before the load that should use it.
void UpdateChooserController::setKind(Register::Kind kind)
{
    if (kind == this->kind()) return;
    m_table = &RegisterTable::of(kind);
    emit kindChanged();
}

QString UpdateChooserController::countText() const
{
    return QString::number(count()) + m_table->countSuffix;
}

void UpdateChooserController::setSearchQuery(const QString &query)
{
    if (m_choice.query() == query) return;
    // New text doesn't have to mean new rows. Without a change there is no reset, and the view
    // isn't made to rebuild its cards.
    const bool changed = m_choice.setQuery(query);
    emit searchQueryChanged();
    if (changed) rowsChanged();
}

void UpdateChooserController::setFiscalYearIndex(int index)
{
    if (m_choice.fiscalYearIndex() == index) return;
    const bool changed = m_choice.setFiscalYearIndex(index);
    emit fiscalYearIndexChanged();
    if (changed) rowsChanged();
}

void UpdateChooserController::rowsChanged()
{
    beginResetModel();
    endResetModel();
    emit countChanged();
}

int UpdateChooserController::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant UpdateChooserController::data(const QModelIndex &index, int role) const
{
    // A row is a place in the filtered choice, not in the list, so it is mapped to a record first;
    // a negative result means there is none.
    const qsizetype i = index.isValid() ? m_choice.recordAt(index.row()) : -1;
    if (i < 0) return {};
    const Card c = cardOf(*m_table, m_choice.list(), i);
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
    const qsizetype i = m_choice.recordAt(row);
    if (i < 0) return {};
    // The view points into the list's own bytes; fromUtf8() copies them, so the returned string
    // doesn't depend on the list.
    const std::string_view raw = m_choice.list().rawRecord(i);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QVariantMap UpdateChooserController::takeEditorDraft() const
{
    // An empty map stands both for no services and for no stored draft.
    if (!m_services) return {};
    return m_services->session()
        ->takeDraft(RecordEditorController::draftName(m_table->traits.kind))
        .value_or(QVariantMap());
}

void UpdateChooserController::loadRecords()
{
    runLoad(m_load.begin(), m_table->traits.kind);
}

// A list left unset means failure, whether services were absent, the fetch threw or the sorting
// did; show() then clears the rows. One ticket test after both waits is enough, since until then
// the results are only in locals.
QCoro::Task<> UpdateChooserController::runLoad(ListLoad::Ticket ticket, RegisterKind kind)
{
    std::optional<RecordList> list;
    views::RegisterOrder order;
    const RecordList::Field numberField = registerTraits(kind).numberField;
    if (m_services) {
        try {
            auto fetching = m_services->registerLists().load(kind, ticket.first());
            list = co_await fetching;
            // Sorting a large register takes longer than a frame.
            auto ordering = QtConcurrent::run(views::registerOrder, *list, numberField);
            order = co_await ordering;
        } catch (const std::exception &) {
            // the panel shows its fixed text, not the failure's
            list.reset();
        }
    }
    if (!ticket.current()) co_return; // a newer request owns the body
    show(ticket, std::move(list), numberField, std::move(order));
}

QCoro::Task<> UpdateChooserController::follow(RegisterKind kind)
{
    if (!m_services || kind != m_table->traits.kind) co_return;
    const auto shown = [this] {
        return m_load.state() == ListLoad::State::Ready || m_load.state() == ListLoad::State::Empty;
    };
    if (!shown()) co_return; // a load under way brings the current list itself
    QPointer<UpdateChooserController> self(this);
    const RecordList list = m_services->registerLists().current(kind);
    if (list.sharesDataWith(m_choice.list())) co_return;
    const RecordList::Field numberField = registerTraits(kind).numberField;
    auto ordering = QtConcurrent::run(views::registerOrder, list, numberField);
    views::RegisterOrder order = co_await ordering;
    // Tested again because the wait may have outlasted the page, or a new load may have begun that
    // will bring its own list.
    if (!self || !shown()) co_return;
    show({}, list, numberField, std::move(order));
}

// The year index is kept from before the swap, since a new list can move it, and is announced only
// if it did. The load's state changes last, so whoever reacts to it finds the new rows in place.
// follow() passes a blank ticket, which leads to moved() instead of ending a load.
void UpdateChooserController::show(const ListLoad::Ticket &ticket, std::optional<RecordList> list,
                                   RecordList::Field numberField, views::RegisterOrder order)
{
    const int year = m_choice.fiscalYearIndex();
    beginResetModel();
    if (list)
        m_choice.setList(*list, numberField, std::move(order));
    else
        m_choice.setList(RecordList(), numberField);
    endResetModel();
    emit countChanged();
    emit fiscalYearsChanged();
    if (m_choice.fiscalYearIndex() != year) emit fiscalYearIndexChanged();
    if (!ticket.current())
        m_load.moved(m_choice.list().isEmpty()); // followed, not loaded
    else if (list)
        m_load.succeed(ticket, m_choice.list().isEmpty());
    else
        m_load.fail(ticket, {});
}
