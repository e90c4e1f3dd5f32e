/*
 * Turns the map given as input into the labelled rows of a profile view, and runs two background
 * jobs: changing the user's password and clearing the local copies. For the rows, rows() passes
 * the input through fromVariant, shownRecord and rowsFor on each read, so no result is cached. The
 * two jobs are coroutines that may finish after the controller is gone; each holds a QPointer to
 * it and tests that before touching members or emitting. m_changing is shared between
 * changePassword, which sets it, and runChange, which clears it.
 */
#include "profilecontroller.h"
#include "protocol/accountrules.h"

#include "appservices.h"
#include "base/serviceerror.h"
#include "registertable.h"
#include "userscontroller.h"

#include <QDebug>

#include <QJsonDocument>
#include <QJsonObject>

void ProfileController::setInput(const QVariantMap &input)
{
    // Setting an equal map emits nothing, so a binding that writes the same value back does not
    // make the rows be built again.
    if (input == m_input) return;
    m_input = input;
    emit inputChanged();
}

Record ProfileController::fromVariant(const QVariantMap &map)
{
    // Through JSON text so that whole numbers stay integers ("12", not "12.0").
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    try {
        return records::parseJson(json);
    } catch (const std::exception &) {
        // Text that cannot be parsed gives an empty object, so rowsFor still returns its five
        // rows, filled with the fallbacks.
        return Record::object();
    }
}

// {"user": {"id": 7}} gives {"id": 7}, while {"user": null} gives the whole input back, because
// the inner value must be an object. Input that is not an object gives an empty one, so callers
// can look up members without checking.
Record ProfileController::shownRecord(const Record &input)
{
    if (input.is_object()) {
        const auto it = input.find("user");
        if (it != input.end() && it->is_object()) return *it;
        return input;
    }
    return Record::object();
}

QList<ProfileController::Row> ProfileController::rowsFor(const Record &input)
{
    const Record user = shownRecord(input);
    const auto value = [&user](const char *key, const char *fallback) {
        return records::textValue(user, key).value_or(QString::fromLatin1(fallback));
    };
    // The department's name beside its id, when the server sent one.
    QString department = value("departmentId", "N/A");
    // With departmentId 3 and the name "Health" the row reads "3 (Health)". A name without an id
    // gives "N/A (Health)", since the fallback is already in the text.
    if (const auto d = user.find("department"); d != user.end() && d->is_object()) {
        const QString name = records::textValue(*d, "name").value_or(QString());
        if (!name.isEmpty()) department += QStringLiteral(" (") + name + u')';
    }
    return {
        {QStringLiteral("tag"), QStringLiteral("User ID"), value("id", "N/A")},
        {QStringLiteral("person"), QStringLiteral("Full Name"), value("name", "Unknown User")},
        {QStringLiteral("smartphone"), QStringLiteral("Phone Number"), value("phoneNumber", "N/A")},
        {QStringLiteral("business"), QStringLiteral("Department ID"), department},
        {QStringLiteral("location_city"), QStringLiteral("Ward Number"),
         value("wardNumber", "N/A")},
    };
}

QVariantList ProfileController::rows() const
{
    QVariantList out;
    for (const Row &r : rowsFor(fromVariant(m_input))) {
        out.append(QVariantMap{{QStringLiteral("icon"), r.icon},
                               {QStringLiteral("label"), r.label},
                               {QStringLiteral("value"), r.value}});
    }
    return out;
}

const QString ProfileController::passwordChanged =
    QStringLiteral("पासवर्ड परिवर्तन भयो। (Password changed.)");
const QString ProfileController::oldPasswordWrong =
    QStringLiteral("पुरानो पासवर्ड मिलेन। (The old password is wrong.)");
const QString ProfileController::passwordsDiffer =
    QStringLiteral("दुवै नयाँ पासवर्ड एउटै हुनुपर्छ। (The two new passwords must match.)");
const QString ProfileController::passwordFailed =
    QStringLiteral("पासवर्ड परिवर्तन गर्न सकिएन। (The password could not be changed.)");
const QString ProfileController::fillAll =
    QStringLiteral("सबै ठाउँहरू भर्नुहोस् (Please fill all fields)");

void ProfileController::setServices(AppServices *services)
{
    if (m_services == services) return;
    // Drops the connections from the old services' capabilities to this object; otherwise a change
    // there would still announce servicesChanged here.
    if (m_services) disconnect(m_services->capabilities(), nullptr, this, nullptr);
    m_services = services;
    // passwordOffered is notified by servicesChanged too, so passing the capabilities' signal on
    // makes QML read it again once the server's features become known or change.
    if (m_services)
        connect(m_services->capabilities(), &ServerCapabilities::changed, this,
                &ProfileController::servicesChanged);
    emit servicesChanged();
}

bool ProfileController::passwordOffered() const
{
    return m_services && m_services->capabilities()->has(QStringLiteral("users"));
}

void ProfileController::setChanging(bool changing)
{
    if (m_changing == changing) return;
    m_changing = changing;
    emit changingPasswordChanged();
}

// The first problem found wins: empty texts, then two differing new passwords, then the length. So
// "old", "a", "b" reports the difference and not that "a" is short.
QString ProfileController::passwordCheck(const QString &oldPassword, const QString &newPassword,
                                         const QString &repeat)
{
    if (oldPassword.isEmpty() || newPassword.isEmpty() || repeat.isEmpty()) return fillAll;
    if (newPassword != repeat) return passwordsDiffer;
    if (!protocol::isLongEnoughPassword(newPassword)) return protocol::shortPasswordMessage();
    return {};
}

void ProfileController::changePassword(const QString &oldPassword, const QString &newPassword,
                                       const QString &repeat)
{
    // A call while a change is under way is dropped, which keeps it to one request at a time.
    // runChange relies on the services check here, as it uses m_services without testing it.
    if (m_changing || !m_services) return;
    if (const QString problem = passwordCheck(oldPassword, newPassword, repeat);
        !problem.isEmpty()) {
        emit passwordDone(problem, false);
        return;
    }
    // Set before the coroutine starts, because runChange begins at once and clears the flag when
    // it ends; set afterwards, it could stay on.
    setChanging(true);
    runChange(oldPassword, newPassword);
}

// The passwords are taken by value, since the caller's references may be gone once the coroutine
// has suspended.
QCoro::Task<> ProfileController::runChange(QString oldPassword, QString newPassword)
{
    QPointer<ProfileController> self(this);
    const AccountService account = m_services->accountService();
    // The general failure is the starting text, so an answer such as 500, or an exception that is
    // no network failure, needs no branch of its own.
    QString message = passwordFailed;
    bool ok = false;
    try {
        auto changing = account.changePassword(oldPassword, newPassword);
        const ServerAnswer answer = co_await changing;
        ok = answer.ok();
        if (ok)
            message = passwordChanged;
        else if (answer.status == 403)
            message = oldPasswordWrong;
        else if (answer.status == 400)
            message = UsersController::shortPassword;
    } catch (const std::exception &e) {
        if (isNetworkFailure(QString::fromUtf8(e.what()))) message = CommonTexts::networkFailed;
        qInfo().noquote() << "password change failed:" << e.what();
    }
    if (!self) co_return;
    // Cleared before passwordDone goes out, so a handler of that signal can start another change
    // straight away.
    setChanging(false);
    emit passwordDone(message, ok);
}

const QString ProfileController::localCopyClearedText =
    QStringLiteral("स्थानीय प्रति मेटाइयो। (Local copy cleared.)");
const QString ProfileController::localCopyNotClearedText =
    QStringLiteral("स्थानीय प्रति मेटाउन सकिएन। (The local copy could not be cleared.)");

void ProfileController::clearLocalCopy()
{
    runClear();
}

QCoro::Task<> ProfileController::runClear()
{
    QPointer<ProfileController> self(this);
    // Stays false when there are no services or when clearing throws, so both cases are told as
    // not cleared.
    bool ok = false;
    if (m_services) {
        try {
            auto clearing = m_services->registerLists().clearCopies();
            co_await clearing;
            ok = true;
        } catch (const std::exception &e) {
            qWarning("local copy not cleared: %s", e.what());
        }
    }
    if (self) emit localCopyCleared(ok ? localCopyClearedText : localCopyNotClearedText, ok);
}
