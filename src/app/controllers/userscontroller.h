#pragma once
// The users page (index 11, for administrators on a server that offers
// users): the table of the office's users, the add and edit form with the
// server's checks made at its fields first, disable/enable, and password
// resets. Every status the server answers has its own text; the server's
// own error bodies are never shown.

#include "listload.h"
#include "records/record.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class UsersController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    // [{id, name, phone, department, ward, admin, disabled, isAdmin, isDisabled, isSelf}]
    Q_PROPERTY(QVariantList users READ users NOTIFY usersChanged)
    // [{id, name}] for the form's department list.
    Q_PROPERTY(QVariantList departments READ departments NOTIFY usersChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static const QString adminOnly;     // 403
    static const QString phoneTaken;    // 409
    static const QString shortPassword; // fewer than 8 characters
    static const QString phoneDigits;   // not 10 digits
    static const QString required;
    static const QString loadFailed;
    static const QString saveFailed;
    static const QString selfLockout;
    static const QString saved;
    static const QString passwordReset;

    // What the add or edit form holds.
    struct Form
    {
        QString id; // empty: a new user
        QString name, phone, password, ward;
        int departmentId = 0; // 0: none chosen
        bool isAdmin = false;
    };
    struct FormErrors
    {
        QString name, phone, password, department, form;
        [[nodiscard]] bool ok() const
        {
            return name.isEmpty() && phone.isEmpty() && password.isEmpty() && department.isEmpty();
        }
    };

    explicit UsersController(QObject *parent = nullptr);

    // The server's checks, made before sending (a password only for a new user).
    [[nodiscard]] static FormErrors check(const Form &form);
    // The POST /users body, or the PUT /users/ID changes.
    [[nodiscard]] static Record addBody(const Form &form);
    [[nodiscard]] static Record editBody(const Form &form);
    // The errors for a refused save: 409 at the phone, 403 and the rest below the form.
    [[nodiscard]] static FormErrors refusal(int status, bool self);
    // One table row from a user object; `departments` names department ids.
    [[nodiscard]] static QVariantMap rowOf(const Record &user, const QVariantList &departments,
                                           const QString &selfId);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] ListLoad *load() { return &m_load; }
    [[nodiscard]] QVariantList users() const { return m_rows; }
    [[nodiscard]] QVariantList departments() const { return m_departments; }
    [[nodiscard]] bool busy() const { return m_busy; }

    Q_INVOKABLE void refresh();
    // Saves the form (add when `id` is empty). The answer comes as
    // formDone(errors map): empty messages mean saved.
    Q_INVOKABLE void saveUser(const QVariantMap &form);
    Q_INVOKABLE void setDisabled(const QString &id, bool disabled);
    // Answers with resetDone(error text, empty when done).
    Q_INVOKABLE void resetPassword(const QString &id, const QString &password);

    void classBegin() override {}
    void componentComplete() override { m_load.completed(); }

    [[nodiscard]] static Form formOf(const QVariantMap &map);
    [[nodiscard]] static QVariantMap errorsMap(const FormErrors &e);

signals:
    void servicesChanged();
    void usersChanged();
    void busyChanged();
    void formDone(const QVariantMap &errors);
    void resetDone(const QString &error);
    void notice(const QString &text, bool success);

private:
    QCoro::Task<> runLoad(ListLoad::Ticket ticket);
    QCoro::Task<> runSave(Form form);
    QCoro::Task<> runDisable(QString id, bool disabled);
    QCoro::Task<> runReset(QString id, QString password);
    void setBusy(bool busy);

    QPointer<AppServices> m_services;
    ListLoad m_load;
    QVariantList m_rows;
    QVariantList m_departments;
    QString m_selfId;
    bool m_busy = false;
};
