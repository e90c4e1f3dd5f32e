/*
 * Counts the records of the two registers for the home page and builds its shortcut cards. Setting
 * the services starts the first fetch through m_load, whose start function is fetchCounts(); that
 * takes a ticket and hands it to loadCounts(), which awaits one list after the other and stores
 * the counts only while the ticket is current. After that, the registers' own change signal
 * updates one count at a time. Changes of load state and of counts reach QML through the same
 * countsChanged signal, since the "loading" texts and the numbers share the cards.
 */
#include "homecontroller.h"

#include "appservices.h"
#include "registertable.h"

#include <QDebug>
#include <optional>

HomeController::HomeController(QObject *parent)
    : QObject(parent), m_load([this] { fetchCounts(); }, this)
{
    // The card texts depend on the load state as well as on the counts, so each state change is
    // passed on as a change of counts.
    connect(&m_load, &ListLoad::stateChanged, this, &HomeController::countsChanged);
    // Nothing to wait for but the services: the first fetch starts with them.
    m_load.completed();
}

void HomeController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    // On the first call the connection is still empty and this does nothing. Later it detaches the
    // previous services, whose lists would otherwise go on changing these counts.
    disconnect(m_listChanged);
    if (m_services)
        // Lists kept current by change cursors: the counts follow them.
        m_listChanged = connect(&m_services->registerLists(), &RegisterLists::listChanged, this,
                                [this](RegisterKind kind) {
                                    // While a load runs, its own result will set the counts; after
                                    // a failed one the previous counts stay until a new load
                                    // succeeds.
                                    if (m_load.state() != ListLoad::State::Ready &&
                                        m_load.state() != ListLoad::State::Empty)
                                        return;
                                    const int n =
                                        int(m_services->registerLists().current(kind).size());
                                    (kind == RegisterKind::Chalani ? m_chalani : m_darta) = n;
                                    // The load state is left as it is here, so no stateChanged
                                    // arrives to announce the new number.
                                    emit countsChanged();
                                });
    emit servicesChanged();
    // Comes last because it can run fetchCounts() at once, which needs m_services already set.
    m_load.servicesSet(m_services);
}

QString HomeController::valueText(int count, bool loading)
{
    return loading ? QStringLiteral("...") : QString::number(count);
}

// Without services no ticket is taken, so the automatic first load is still to come. The returned
// task is dropped on purpose: the coroutine runs on by itself, and its ticket tells it whether its
// result still counts.
void HomeController::fetchCounts()
{
    if (!m_services) return;
    loadCounts(m_load.begin());
}

QCoro::Task<> HomeController::loadCounts(ListLoad::Ticket ticket)
{
    // The first run takes the registers' current lists; later ones fetch anew.
    const bool first = ticket.first();
    // Held locally until both lists have arrived. If the first gives 12 and the second fails,
    // neither card changes, so the two numbers come from the same load.
    qsizetype darta = 0;
    qsizetype chalani = 0;
    std::optional<QString> failure;
    try {
        auto dartas = m_services->registerLists().load(RegisterKind::Darta, first);
        const RecordList dartaList = co_await dartas;
        darta = dartaList.size();
        // The ticket is asked first: it turns stale when the controller and its m_load are
        // destroyed, and then m_services must not be touched. A superseded load also stops here
        // without asking for the second list.
        if (!ticket.current() || !m_services) co_return;
        auto chalanis = m_services->registerLists().load(RegisterKind::Chalani, first);
        const RecordList chalaniList = co_await chalanis;
        chalani = chalaniList.size();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what()); // silent: the cards keep their previous counts
        qDebug().noquote() << "home counts not refreshed:" << e.what();
    }
    if (!ticket.current()) co_return;
    if (failure) {
        m_load.fail(ticket, *failure);
        co_return;
    }
    // The counts go in before succeed(), whose signal makes the cards read them again. The load is
    // Empty only when both are zero: 0 and 3 give Ready.
    m_darta = int(darta);
    m_chalani = int(chalani);
    m_load.succeed(ticket, darta + chalani == 0);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order here is the order of the cards.
const QList<HomeController::Shortcut> &HomeController::shortcutTable()
{
    static const QList<Shortcut> table{
        {QStringLiteral("चलानी दर्ता (Outgoing)"),
         QStringLiteral("कार्यालयबाट बाहिर पठाइने पत्रहरूको नयाँ अभिलेख थप्नुहोस्"), "send", "secondary",
         DashPage::CreateChalani},
        {QStringLiteral("चलानी अभिलेख हेर्नुहोस्"),
         QStringLiteral("पठाइएका पत्रहरूको विस्तृत सूची, खोज र हेराई"), "content_paste", "red900",
         DashPage::ChalaniRecords},
        {QStringLiteral("दर्ता विवरण (Incoming)"),
         QStringLiteral("कार्यालयमा प्राप्त हुने पत्रहरूको नयाँ अभिलेख थप्नुहोस्"), "file_download",
         "secondary", DashPage::CreateDarta},
        {QStringLiteral("दर्ता अभिलेख हेर्नुहोस्"),
         QStringLiteral("प्राप्त भएका दर्ता पत्रहरूको विस्तृत डेटा टेबल सूची"), "folder_open", "red900",
         DashPage::DartaRecords},
        {QStringLiteral("एक्सेल डेटा निर्यात (Export Excel)"),
         QStringLiteral("टेबल विवरणहरूलाई एक्सेल (.csv/.xlsx) फाइल बनाई कम्प्युटरमा सेभ गर्नुहोस्"),
         "table_chart", "secondary", DashPage::ExcelExport},
        {QStringLiteral("DOCX मोडल बनाउनुहोस् (Word Model)"),
         QStringLiteral(
             "दर्ता वा चलानी रेकर्डबाट Word मोडल बनाएर हेर्नुहोस्, सम्पादन गर्नुहोस् वा डाउनलोड गर्नुहोस्"),
         "description", "secondary", DashPage::WordModel},
        {QStringLiteral("चलानी अद्यावधिक गर्नुहोस्"),
         QStringLiteral("पहिले सुरक्षित गरिएका चलानी विवरणहरू सच्याउनुहोस्"), "edit_note", "red900",
         DashPage::UpdateChalani},
        {QStringLiteral("दर्ता अद्यावधिक गर्नुहोस्"),
         QStringLiteral("पहिले सुरक्षित गरिएका दर्ता विवरणहरू सच्याउनुहोस्"), "drive_file_rename_outline",
         nullptr, DashPage::UpdateDarta},
        {QStringLiteral("अपलोड गरिएका फाइलहरू"),
         QStringLiteral("सुरक्षित गरिएका सबै संलग्न फाइलहरू हेर्नुहोस्"), "cloud_done", "cyan",
         DashPage::UploadedFiles},
        // The dashboard's own search button opens the same page.
        {QStringLiteral("सबै अभिलेख खोज्नुहोस्"),
         QStringLiteral("दर्ता र चलानीका सबै अभिलेख एकै ठाउँमा खोज्नुहोस्"), "search", "red600",
         DashPage::UploadedFiles},
    };
    return table;
}

QVariantList HomeController::shortcuts() const
{
    QVariantList out;
    for (const Shortcut &s : shortcutTable()) {
        const RegisterTable *owner = RegisterTable::ofPage(s.target);
        out.append(QVariantMap{
            {QStringLiteral("title"), s.title},
            {QStringLiteral("subtitle"), s.subtitle},
            {QStringLiteral("icon"), QString::fromLatin1(s.icon)},
            {QStringLiteral("tone"), QString::fromLatin1(s.tone)},
            {QStringLiteral("accent"), s.tone || !owner ? QColor() : owner->accentLight},
            {QStringLiteral("target"), int(s.target)}});
    }
    return out;
}

int HomeController::gridColumns(double availableWidth)
{
    return availableWidth > 900 ? 3 : 2;
}
