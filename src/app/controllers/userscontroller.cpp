/*
 * Lists the user accounts and adds, edits, disables and re-enables them or resets their passwords
 * through AccountService. A change passes its checks, sets the busy flag and starts a coroutine,
 * which maps the server's answer to a text and reports it by signal; a successful save or a change
 * of the disabled state is followed by a fresh load. m_busy admits one change at a time, while
 * loads rely on their ticket instead. Coroutines hold a QPointer to the controller and test it
 * after their waits, before touching members. m_selfId, learned by each load, marks the user's own
 * row and selects the lock-out text.
 */
#include "userscontroller.h"

#include "appservices.h"
#include "base/serviceerror.h"
#include "registertable.h"

#include "protocol/accountrules.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

const QString UsersController::adminOnly =
    QStringLiteral("यो काम प्रशासकले मात्र गर्न सक्छन्। (Only an administrator can do this.)");
const QString UsersController::phoneTaken =
    QStringLiteral("यो फोन नम्बर पहिले नै दर्ता छ। (This phone number is already registered.)");
const QString UsersController::shortPassword = protocol::shortPasswordMessage();
const QString UsersController::phoneDigits = protocol::phoneNumberMessage();
const QString UsersController::required = QStringLiteral("यो विवरण आवश्यक छ");
const QString UsersController::loadFailed =
    QStringLiteral("प्रयोगकर्ताहरू लोड गर्न सकिएन। (Failed to load users.)");
const QString UsersController::saveFailed =
    QStringLiteral("प्रयोगकर्ता सुरक्षित गर्न सकिएन। (The user could not be saved.)");
const QString UsersController::selfLockout = QStringLiteral(
    "आफ्नै खाता निष्क्रिय वा सामान्य बनाउन मिल्दैन। (You cannot disable or demote your own account.)");
const QString UsersController::saved = QStringLiteral("प्रयोगकर्ता सुरक्षित भयो। (User saved.)");
const QString UsersController::passwordReset =
    QStringLiteral("पासवर्ड परिवर्तन भयो। (Password changed.)");

namespace {

// An empty result means the failure was not a network one; callers then use a text of their own.
QString failureText(const std::exception &e)
{
    const QString text = QString::fromUtf8(e.what());
    return isNetworkFailure(text) ? CommonTexts::networkFailed : QString();
}

// Blank input becomes null, a whole number a JSON number and anything else a string: " 7 " gives
// 7, "7A" gives "7A".
Record wardValue(const QString &ward)
{
    const QString w = ward.trimmed();
    bool number = false;
    const int n = w.toInt(&number);
    if (w.isEmpty()) return nullptr;
    return number ? Record(n) : records::jsonString(w);
}

// Goes through JSON text to turn the record into Qt's variant types; a body that is not an array
// gives an empty list.
QVariantList listOf(const Record &body)
{
    if (!body.is_array()) return {};
    return QJsonDocument::fromJson(records::toJsonBytes(body)).array().toVariantList();
}

} // namespace

UsersController::UsersController(QObject *parent)
    : QObject(parent), m_load([this] { refresh(); }, this)
{
}

void UsersController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
    m_load.servicesSet(m_services);
}

void UsersController::setBusy(bool busy)
{
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged();
}

// An empty id means a new user. Phone and password are checked only then, since editBody sends
// neither. Problems are gathered rather than stopping at the first, so the form can mark several
// fields at once.
UsersController::FormErrors UsersController::check(const Form &form)
{
    FormErrors e;
    if (form.name.trimmed().isEmpty()) e.name = required;
    if (form.id.isEmpty()) {
        if (!protocol::isPhoneNumber(form.phone.trimmed())) e.phone = phoneDigits;
        if (!protocol::isLongEnoughPassword(form.password)) e.password = shortPassword;
    }
    // formOf gives 0 for a missing or unreadable department, so this catches those too.
    if (form.departmentId <= 0) e.department = required;
    return e;
}

Record UsersController::addBody(const Form &form)
{
    Record body = Record::object();
    body["name"] = records::jsonString(form.name.trimmed());
    body["phoneNumber"] = records::jsonString(form.phone.trimmed());
    // Sent exactly as typed, spaces included, which is also how check measured it; name and phone
    // are trimmed.
    body["password"] = records::jsonString(form.password);
    body["departmentId"] = form.departmentId;
    body["wardNumber"] = wardValue(form.ward);
    body["isAdmin"] = form.isAdmin;
    return body;
}

// Leaves out phone number and password: the form's values for them are neither checked nor sent on
// an edit.
Record UsersController::editBody(const Form &form)
{
    Record body = Record::object();
    body["name"] = records::jsonString(form.name.trimmed());
    body["departmentId"] = form.departmentId;
    body["wardNumber"] = wardValue(form.ward);
    body["isAdmin"] = form.isAdmin;
    return body;
}

// Puts a refused status into words. 409 belongs to the phone field, the others to the form as a
// whole. A 400 means the lock-out text only when the user edits their own account; for another
// account it gives the general save failure.
UsersController::FormErrors UsersController::refusal(int status, bool self)
{
    FormErrors e;
    if (status == 409)
        e.phone = phoneTaken;
    else if (status == 403)
        e.form = adminOnly;
    else if (status == 400 && self)
        e.form = selfLockout;
    else
        e.form = saveFailed;
    return e;
}

QVariantMap UsersController::rowOf(const Record &user, const QVariantList &departments,
                                   const QString &selfId)
{
    const auto text = [&user](const char *key) { return textValue(user, key).value_or(QString()); };
    // A departmentId on the user itself goes before the id inside a nested department object.
    const QString departmentId = [&] {
        if (auto id = textValue(user, "departmentId")) return *id;
        const auto d = user.find("department");
        if (d != user.end() && d->is_object()) return textValue(*d, "id").value_or(QString());
        return QString();
    }();
    QString department;
    const auto d = user.find("department");
    if (d != user.end() && d->is_object()) department = textValue(*d, "name").value_or(QString());
    // The department's name comes from the user's own department object, else from the fetched
    // list by id, else the id stands in, else "-". For id "4" and no nested name, a list entry
    // with id 4 supplies its name; without such an entry the row shows "4".
    for (const QVariant &v : departments) {
        if (!department.isEmpty()) break;
        const QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("id")).toString() == departmentId)
            department = m.value(QStringLiteral("name")).toString();
    }
    if (department.isEmpty())
        department = departmentId.isEmpty() ? QStringLiteral("-") : departmentId;
    // Only a JSON true counts; a missing key, a number or the text "true" reads as false.
    const auto flag = [&user](const char *key) {
        const auto it = user.find(key);
        return it != user.end() && it->is_boolean() && it->get<bool>();
    };
    const QString id = text("id");
    const QString ward = text("wardNumber");
    // Some values appear twice, once to show and once to work with: an empty ward is "-" under
    // ward but stays empty under wardText, and the flags come both as booleans and as Yes or No
    // texts.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), text("name")},
        {QStringLiteral("phone"), text("phoneNumber")},
        {QStringLiteral("departmentId"), departmentId.toInt()},
        {QStringLiteral("department"), department},
        {QStringLiteral("ward"), ward.isEmpty() ? QStringLiteral("-") : ward},
        {QStringLiteral("wardText"), ward},
        {QStringLiteral("isAdmin"), flag("isAdmin")},
        {QStringLiteral("isDisabled"), flag("disabled")},
        {QStringLiteral("admin"),
         flag("isAdmin") ? QStringLiteral("हो (Yes)") : QStringLiteral("होइन (No)")},
        {QStringLiteral("disabled"),
         flag("disabled") ? QStringLiteral("हो (Yes)") : QStringLiteral("होइन (No)")},
        {QStringLiteral("isSelf"), !id.isEmpty() && id == selfId},
    };
}

// Keys missing from the map become empty texts, 0 or false, so a map without an id is taken as a
// new user.
UsersController::Form UsersController::formOf(const QVariantMap &map)
{
    Form f;
    f.id = map.value(QStringLiteral("id")).toString();
    f.name = map.value(QStringLiteral("name")).toString();
    f.phone = map.value(QStringLiteral("phone")).toString();
    f.password = map.value(QStringLiteral("password")).toString();
    f.ward = map.value(QStringLiteral("ward")).toString();
    f.departmentId = map.value(QStringLiteral("departmentId")).toInt();
    f.isAdmin = map.value(QStringLiteral("isAdmin")).toBool();
    return f;
}

QVariantMap UsersController::errorsMap(const FormErrors &e)
{
    return {{QStringLiteral("name"), e.name},
            {QStringLiteral("phone"), e.phone},
            {QStringLiteral("password"), e.password},
            {QStringLiteral("department"), e.department},
            {QStringLiteral("form"), e.form}};
}

void UsersController::refresh()
{
    // Returns before a ticket is begun, because runLoad uses m_services without testing it.
    if (!m_services) return;
    runLoad(m_load.begin());
}

// Reads the signed-in user, then the users, then the departments, each after the one before. A 403
// on the users gives the administrator text, and a network failure its own; other failures keep
// the general load text.
QCoro::Task<> UsersController::runLoad(ListLoad::Ticket ticket)
{
    QPointer<UsersController> self(this);
    // The services are held in the coroutine's own frame, so requests made after a wait need
    // neither the controller nor m_services.
    const AccountService account = m_services->accountService();
    const AuthService auth = m_services->authService();
    ServerAnswer users, departments;
    std::optional<Record> me;
    QString failure = loadFailed;
    bool ok = false;
    try {
        auto readingMe = auth.getUser();
        me = co_await readingMe;
        auto listing = account.users();
        users = co_await listing;
        if (users.status == 200) {
            auto naming = account.departments();
            departments = co_await naming;
            // Reached whatever status the departments have: without a 200 the list is left empty
            // and rows fall back on nested names or ids. An exception while reading them does fail
            // the load.
            ok = true;
        } else if (users.status == 403) {
            failure = adminOnly;
        }
    } catch (const std::exception &e) {
        if (const QString network = failureText(e); !network.isEmpty()) failure = network;
        qInfo().noquote() << "users: load failed:" << e.what();
    }
    // The controller is tested first, as it may have been destroyed during a wait. An outdated
    // ticket ends the run before rows, departments or m_selfId are touched.
    if (!self || !ticket.current()) co_return;
    if (!ok) {
        m_load.fail(ticket, failure);
        co_return;
    }
    // The own id and the departments are set before the rows, because rowOf is given both.
    m_selfId = me ? textValue(*me, "id").value_or(QString()) : QString();
    m_departments = departments.status == 200 ? listOf(departments.body) : QVariantList();
    m_rows.clear();
    if (users.body.is_array()) {
        for (const Record &u : users.body) {
            if (u.is_object()) m_rows.append(rowOf(u, m_departments, m_selfId));
        }
    }
    emit usersChanged();
    m_load.succeed(ticket, m_rows.isEmpty());
}

void UsersController::saveUser(const QVariantMap &map)
{
    if (m_busy || !m_services) return;
    const Form form = formOf(map);
    const FormErrors errors = check(form);
    if (!errors.ok()) {
        // Invalid input is answered at once through the same signal as a finished save, without
        // setting the busy flag.
        emit formDone(errorsMap(errors));
        return;
    }
    setBusy(true);
    runSave(form);
}

// The form is taken by value so that it lives in the coroutine's frame; saveUser's local copy is
// gone once the first wait suspends.
QCoro::Task<> UsersController::runSave(Form form)
{
    QPointer<UsersController> self(this);
    const AccountService account = m_services->accountService();
    ServerAnswer answer;
    FormErrors errors;
    try {
        if (form.id.isEmpty()) {
            auto adding = account.addUser(addBody(form));
            answer = co_await adding;
        } else {
            auto editing = account.updateUser(form.id, editBody(form));
            answer = co_await editing;
        }
        if (!answer.ok())
            errors = refusal(answer.status, !form.id.isEmpty() && form.id == m_selfId);
    } catch (const std::exception &e) {
        errors.form = failureText(e);
        if (errors.form.isEmpty()) errors.form = saveFailed;
    }
    if (!self) co_return;
    // Cleared before the signals, so that a handler may start the next change; while busy it would
    // be ignored.
    setBusy(false);
    emit formDone(errorsMap(errors));
    if (errors.ok() && errors.form.isEmpty()) {
        emit notice(saved, true);
        refresh();
    }
}

// Also enables an account again, when disabled is false.
void UsersController::setDisabled(const QString &id, bool disabled)
{
    if (m_busy || !m_services || id.isEmpty()) return;
    setBusy(true);
    runDisable(id, disabled);
}

QCoro::Task<> UsersController::runDisable(QString id, bool disabled)
{
    QPointer<UsersController> self(this);
    const AccountService account = m_services->accountService();
    Record body = Record::object();
    // The only key sent, so this update carries no other field of the user.
    body["disabled"] = disabled;
    QString failure;
    try {
        auto changing = account.updateUser(id, body);
        const ServerAnswer answer = co_await changing;
        if (!answer.ok()) failure = refusal(answer.status, id == m_selfId).form;
    } catch (const std::exception &e) {
        failure = failureText(e);
        if (failure.isEmpty()) failure = saveFailed;
    }
    if (!self) co_return;
    setBusy(false);
    if (failure.isEmpty()) {
        emit notice(saved, true);
        refresh();
    } else {
        emit notice(failure, false);
    }
}

void UsersController::resetPassword(const QString &id, const QString &password)
{
    if (m_busy || !m_services || id.isEmpty()) return;
    // Checked before the busy flag is set; a short password is answered through resetDone without
    // a request.
    if (!protocol::isLongEnoughPassword(password)) {
        emit resetDone(shortPassword);
        return;
    }
    setBusy(true);
    runReset(id, password);
}

QCoro::Task<> UsersController::runReset(QString id, QString password)
{
    QPointer<UsersController> self(this);
    const AccountService account = m_services->accountService();
    QString failure;
    try {
        auto resetting = account.resetPassword(id, password);
        const ServerAnswer answer = co_await resetting;
        // For a reset, 400 is reported as a password that is too short, so refusal never receives
        // it here and is told the account is not the user's own.
        if (answer.status == 400)
            failure = shortPassword;
        else if (!answer.ok())
            failure = refusal(answer.status, false).form;
    } catch (const std::exception &e) {
        failure = failureText(e);
        if (failure.isEmpty()) failure = saveFailed;
    }
    if (!self) co_return;
    setBusy(false);
    // An empty text tells the listener that the reset worked. No reload follows, since the rows
    // hold no password.
    emit resetDone(failure);
    if (failure.isEmpty()) emit notice(passwordReset, true);
}
