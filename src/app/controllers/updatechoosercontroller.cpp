#include "updatechoosercontroller.h"

#include "appservices.h"

UpdateChooserController::UpdateChooserController(QObject *parent)
    : QAbstractListModel(parent), m_table(&RegisterTable::darta())
{
}

UpdateChooserController::Card UpdateChooserController::cardOf(const RegisterTable &t,
                                                              const RecordList &list, qsizetype i)
{
    const RecordList::Field numberField =
        t.isChalani ? RecordList::ChalaniNumber : RecordList::DartaNumber;
    Card c;
    const bool hasNumber = list.has(i, numberField);
    const QString number = list.text(i, numberField);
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
}

void UpdateChooserController::setIsChalani(bool value)
{
    if (value == isChalani()) return;
    m_table = &RegisterTable::of(value);
    emit isChalaniChanged();
}

QString UpdateChooserController::countText() const
{
    return QString::number(m_list.size()) + m_table->countSuffix;
}

int UpdateChooserController::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_list.size());
}

QVariant UpdateChooserController::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.size()) return {};
    const Card c = cardOf(*m_table, m_list, index.row());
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
    if (row < 0 || row >= m_list.size()) return {};
    const std::string_view raw = m_list.rawRecord(row);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

void UpdateChooserController::_loadRecords()
{
    const int generation = ++m_generation;
    setState(State::Loading);
    load(generation, isChalani());
}

QCoro::Task<> UpdateChooserController::load(int generation, bool chalani)
{
    // Locals of a coroutine live outside its try blocks: GCC 12 may destroy
    // an object declared inside a try block around a co_await twice.
    QPointer<UpdateChooserController> self(this);
    std::optional<RecordList> list;
    if (m_services) {
        RegistryService registry = m_services->registryService();
        try {
            auto fetching = registry.loadForPage(
                chalani ? RegisterKind::Chalani : RegisterKind::Darta, generation == 1);
            list = co_await fetching;
        } catch (const std::exception &) {
            // the panel shows its fixed text, not the failure's
        }
    }
    if (!self || generation != m_generation) co_return; // a newer request owns the body
    beginResetModel();
    m_list = list.value_or(RecordList());
    endResetModel();
    setState(!list ? State::Failed : m_list.isEmpty() ? State::Empty : State::Listed);
}

void UpdateChooserController::setState(State s)
{
    // The count changes with each load even when the state stays.
    m_state = s;
    emit stateChanged();
}
