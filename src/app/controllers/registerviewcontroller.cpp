#include "registerviewcontroller.h"

#include "appservices.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRegisterView, "dc.registerview")

RegisterViewController::RegisterViewController(QObject *parent)
    : QObject(parent), m_table(&views::registerViewTable(RegisterKind::Darta))
{
    connect(&m_model, &RegisterModel::countChanged, this, &RegisterViewController::contentChanged);
}

void RegisterViewController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
    if (m_completed && !m_started) _refresh();
}

void RegisterViewController::setIsChalani(bool chalani)
{
    if (isChalani() == chalani) return;
    m_table = &views::registerViewTable(chalani ? RegisterKind::Chalani : RegisterKind::Darta);
    m_model.setTable(*m_table);
    emit registerChanged();
    emit contentChanged();
    // A page is one register for its whole life; a change before the first
    // load simply loads the right one.
    if (m_started) _refresh();
}

QVariantMap RegisterViewController::texts() const
{
    const views::RegisterViewTable &t = *m_table;
    return {
        {QStringLiteral("title"), t.title},
        {QStringLiteral("subtitle"), t.subtitle},
        {QStringLiteral("searchHint"), t.searchHint},
        {QStringLiteral("counterpartyPrefix"), t.counterpartyPrefix},
        {QStringLiteral("numberHeading"), t.numberHeading},
        {QStringLiteral("counterpartyHeading"), t.counterpartyHeading},
        {QStringLiteral("dateHeading"), t.dateHeading},
    };
}

void RegisterViewController::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query) return;
    m_searchQuery = query;
    m_model.setQuery(query);
    emit searchQueryChanged();
    emit contentChanged();
}

void RegisterViewController::setIsTableView(bool table)
{
    if (m_isTableView == table) return;
    m_isTableView = table;
    emit isTableViewChanged();
    emit contentChanged();
}

RegisterViewController::Content RegisterViewController::content() const
{
    switch (m_loadState) {
    case LoadState::Running:
        return Content::Spinner;
    case LoadState::Failed:
        return Content::Error;
    case LoadState::Succeeded:
        break;
    }
    if (m_model.count() == 0) return Content::Empty;
    return m_isTableView ? Content::Table : Content::Cards;
}

QString RegisterViewController::emptyMessage() const
{
    // Chosen by the text as typed: a query of blanks filters nothing but
    // still counts as a search.
    return m_searchQuery.isEmpty() ? m_table->emptyWithoutSearch : m_table->emptyWithSearch;
}

void RegisterViewController::componentComplete()
{
    m_completed = true;
    if (m_services && !m_started) _refresh();
}

void RegisterViewController::setLoadState(LoadState state)
{
    if (m_loadState != state) {
        m_loadState = state;
        emit loadStateChanged();
    }
    m_model.setLoading(state == LoadState::Running);
    emit contentChanged();
}

void RegisterViewController::_refresh()
{
    m_started = true;
    const int generation = ++m_generation;
    m_model.setErrorString({});
    setLoadState(LoadState::Running);
    load(generation, m_table->kind);
}

QCoro::Task<> RegisterViewController::load(int generation, RegisterKind kind)
{
    QPointer<RegisterViewController> self(this);
    if (!m_services) {
        m_model.setErrorString(QStringLiteral("No services"));
        setLoadState(LoadState::Failed);
        co_return;
    }
    const RegistryService service = m_services->registryService();
    try {
        // Awaited by name: GCC 12 mishandles temporaries inside a co_await expression.
        auto fetching = service.loadForPage(kind, generation == 1);
        RecordList list = co_await fetching;
        if (!self || generation != m_generation) co_return;
        m_model.setList(std::move(list));
        setLoadState(LoadState::Succeeded);
    } catch (const std::exception &e) {
        if (!self || generation != m_generation) co_return;
        // The page shows its own fixed text, never the failure's message.
        qCInfo(lcRegisterView) << "register load failed:" << e.what();
        m_model.setErrorString(QString::fromUtf8(e.what()));
        setLoadState(LoadState::Failed);
    }
}

int RegisterViewController::gridColumns(qreal width)
{
    if (width > 1000) return 3;
    if (width > 650) return 2;
    return 1;
}

qreal RegisterViewController::tableWidth(qreal windowWidth, qreal columnsWidth)
{
    return std::max(columnsWidth, windowWidth - 320);
}
