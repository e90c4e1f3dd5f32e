/*
 * Loads the change history of one record and turns the server's answer into display rows. Changes
 * of services, kind or record lead to refresh, which asks only when the server offers history and
 * the record has an id. Each request carries a ticket from m_load, and runLoad drops an answer
 * whose ticket is no longer current. A good answer passes through rowsOf, which uses memberLabel,
 * valueText and whenText for the texts; m_load is then told of success or failure.
 */
#include "recordhistorycontroller.h"

#include "appservices.h"
#include "backend/authorizedcall.h"
#include "base/serviceerror.h"
#include "calendar/bscalendar.h"
#include "calendar/isodate.h"
#include "registertable.h"

#include <QDateTime>
#include <QDebug>
#include <QTimeZone>

const QString RecordHistoryController::loadFailed =
    QStringLiteral("इतिहास लोड गर्न सकिएन। (Failed to load the history.)");
const QString RecordHistoryController::emptyText =
    QStringLiteral("कुनै इतिहास छैन। (No history yet.)");

namespace {

// A value as the editor would show it: a date as its BS date.
QString valueText(const Record &change, const char *key, bool isDate)
{
    const auto it = change.find(key);
    if (it == change.end() || it->is_null()) return QStringLiteral("-");
    // A value with no plain text form is shown as its JSON text, so a change is not hidden.
    const QString text =
        records::textForm(*it).value_or(QString::fromUtf8(records::toJsonBytes(*it)));
    // A text that looks like a date but cannot be converted falls through and is shown as stored.
    if (isDate && bs::looksLikeIsoDate(text))
        if (std::optional<QString> day = bs::isoToBsText(text)) return *day;
    return text;
}

} // namespace

RecordHistoryController::RecordHistoryController(QObject *parent)
    : QObject(parent), m_load([this] { refresh(); }, this)
{
}

void RecordHistoryController::setServices(AppServices *services)
{
    if (m_services == services) return;
    // The old services' signal is cut first; otherwise their capability changes would still
    // trigger reloads here.
    if (m_services) disconnect(m_services->capabilities(), nullptr, this, nullptr);
    m_services = services;
    if (m_services) {
        connect(m_services->capabilities(), &ServerCapabilities::changed, this, [this] {
            emit offeredChanged();
            // The capabilities can become known after the first load was asked for and refresh
            // returned without asking. This makes up for it, but only once loading has been
            // started.
            if (offered() && m_load.started()) refresh();
        });
    }
    emit servicesChanged();
    emit offeredChanged();
    // Comes last, when m_services is already set, so a refresh started from here finds the new
    // services.
    m_load.servicesSet(m_services);
}

void RecordHistoryController::setKind(Register::Kind kind)
{
    if (this->kind() == kind) return;
    m_kind = Register::toKind(kind);
    emit recordChanged();
    if (m_load.started()) refresh();
}

// The text is remembered before parsing, so setting the same unreadable text again does nothing.
// Text that does not parse, or is not an object, leaves the id empty, and refresh then sends no
// request.
void RecordHistoryController::setRecordJson(const QString &json)
{
    if (json == m_recordJson) return;
    m_recordJson = json;
    Record record;
    try {
        record = records::parseJson(json.toUtf8());
    } catch (const std::exception &) {
        record = Record::object();
    }
    m_id = record.is_object() ? textValue(record, "id").value_or(QString()).trimmed() : QString();
    emit recordChanged();
    if (m_load.started()) refresh();
}

bool RecordHistoryController::offered() const
{
    return m_services && m_services->capabilities()->has(QStringLiteral("history"));
}

void RecordHistoryController::refresh()
{
    if (!m_services || !offered() || m_id.isEmpty()) return;
    const QString path = QStringLiteral("/") +
                         QString::fromLatin1(registerTraits(m_kind).pathSegment) + u'/' +
                         pathSegment(m_id) + QStringLiteral("/history");
    // Beginning a new load takes a fresh ticket, which is how runLoad recognises an answer
    // overtaken by a later request, such as after a quick change of record.
    runLoad(m_load.begin(), path);
}

QCoro::Task<> RecordHistoryController::runLoad(ListLoad::Ticket ticket, QString path)
{
    QPointer<RecordHistoryController> self(this);
    // No null test is needed: refresh has just made one, and the coroutine runs straight on to its
    // first wait.
    const ServiceContext context = m_services->serviceContext();
    HttpRequest request;
    request.path = path;
    ServerAnswer answer;
    QString failure;
    try {
        auto asking = authorizedCall(context, std::move(request));
        answer = co_await asking;
        // A status other than 200 counts as a failure even though nothing was thrown; only
        // exceptions are sorted into network trouble and the rest.
        if (answer.status != 200) failure = loadFailed;
    } catch (const std::exception &e) {
        failure =
            isNetworkFailure(QString::fromUtf8(e.what())) ? CommonTexts::networkFailed : loadFailed;
    }
    // The controller is tested before anything else, as it may be gone after the wait. An
    // overtaken answer ends silently, reporting neither success nor failure.
    if (!self || !ticket.current()) co_return;
    if (!failure.isEmpty()) {
        m_load.fail(ticket, failure);
        co_return;
    }
    // Rows are replaced only here, so a failed reload leaves the earlier ones in place. They are
    // announced before the load is marked as succeeded, so the list is ready by then.
    m_rows = rowsOf(answer.body, m_kind);
    emit rowsChanged();
    m_load.succeed(ticket, m_rows.isEmpty());
}

// The instant is moved to Nepal time before the day is taken, because the date can differ: 20:00
// UTC on 18 April is 01:45 on 19 April there, and shows as that day's BS date with "०१:४५". A text
// that cannot be read, or a day outside the calendar, is returned unchanged.
QString RecordHistoryController::whenText(const QString &at)
{
    const auto seconds = bs::parseIsoInstant(at);
    if (!seconds) return at;
    const QDateTime nepal =
        QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone(bs::kNepalUtcOffsetSecs));
    const auto day = bs::BsCalendar::fromGregorian(nepal.date());
    if (!day) return at;
    return bs::shownText(*day) + u' ' +
           bs::toDevanagariDigits(nepal.time().toString(QStringLiteral("HH:mm")));
}

QString RecordHistoryController::memberLabel(RegisterKind kind, const QString &key)
{
    const RegisterTable &t = RegisterTable::of(kind);
    const QString label = key == u"documentDate"     ? t.dateLabel
                          : key == u"receiverInfo"   ? t.partyLabel
                          : key == u"subject"        ? t.subjectLabel
                          : key == u"documentType"   ? t.typeLabel
                          : key == u"receiverName"   ? t.receiverLabel
                          : key == u"remarks"        ? t.remarksLabel
                          : key == u"isConfidential" ? t.switchTitle
                          : key == u"attachedFile" ? QStringLiteral("संलग्न फाइल")
                                                   : QString();
    // A member not listed above, or one whose label is empty in this register, is shown under its
    // raw key.
    return label.isEmpty() ? key : label;
}

// Rows come out in the reverse of the answer's order. An answer that is not an array gives no
// rows, which runLoad reports as an empty history and not as a failure; entries that are not
// objects are skipped.
QVariantList RecordHistoryController::rowsOf(const Record &answer, RegisterKind kind)
{
    QVariantList rows;
    if (!answer.is_array()) return rows;
    for (auto it = answer.rbegin(); it != answer.rend(); ++it) {
        const Record &entry = *it;
        if (!entry.is_object()) continue;
        QString who = QStringLiteral("-");
        if (const auto user = entry.find("user"); user != entry.end() && user->is_object())
            who = textValue(*user, "name").value_or(textValue(*user, "id").value_or(who));
        QStringList what;
        const QString action = textValue(entry, "action").value_or(QString());
        if (action == u"create") what << QStringLiteral("सिर्जना गरियो (Created)");
        if (const auto changes = entry.find("changes");
            changes != entry.end() && changes->is_object()) {
            // Each change is an object under its member's key: subject with from "A" and to "B"
            // becomes the subject label, a colon and "A → B". Only documentDate is treated as a
            // date.
            for (auto c = changes->begin(); c != changes->end(); ++c) {
                if (!c->is_object()) continue;
                const QString key = records::qstring(c.key());
                const bool isDate = key == u"documentDate";
                what << memberLabel(kind, key) + QStringLiteral(": ") +
                            valueText(*c, "from", isDate) + QStringLiteral(" → ") +
                            valueText(*c, "to", isDate);
            }
        }
        // An entry with neither a creation nor readable changes still gets a row, showing its raw
        // action, or a dash when that is empty.
        if (what.isEmpty()) what << (action.isEmpty() ? QStringLiteral("-") : action);
        rows.append(QVariantMap{
            {QStringLiteral("when"), whenText(textValue(entry, "at").value_or(QString()))},
            {QStringLiteral("who"), who},
            {QStringLiteral("what"), what.join(u'\n')},
        });
    }
    return rows;
}
