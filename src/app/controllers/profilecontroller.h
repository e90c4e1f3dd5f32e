#pragma once
// The profile page's five rows, from the map the dashboard hands it: the user
// record under `user` when that is an object, otherwise the map itself (so
// {error: ...} shows every fallback); and, on a server that offers users,
// the change of the user's own password.

#include "records/record.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class ProfileController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap input READ input WRITE setInput NOTIFY inputChanged)
    // [{icon, label, value}] in display order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY inputChanged)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    // Whether the server lets a user change their own password.
    Q_PROPERTY(bool passwordOffered READ passwordOffered NOTIFY servicesChanged)
    Q_PROPERTY(bool changingPassword READ changingPassword NOTIFY changingPasswordChanged)

public:
    struct Row
    {
        QString icon; // Material icon name
        QString label;
        QString value;
    };

    static const QString passwordChanged;
    static const QString oldPasswordWrong;
    static const QString passwordsDiffer;
    static const QString passwordFailed;
    static const QString fillAll;

    explicit ProfileController(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool passwordOffered() const;
    [[nodiscard]] bool changingPassword() const { return m_changing; }
    // The message for texts that must not be sent; empty when they may be.
    [[nodiscard]] static QString passwordCheck(const QString &oldPassword,
                                               const QString &newPassword, const QString &repeat);
    // Emits passwordDone(message, success) for every outcome.
    Q_INVOKABLE void changePassword(const QString &oldPassword, const QString &newPassword,
                                    const QString &repeat);

    // Removes both registers' copies from this computer (a shared computer);
    // tells the outcome with localCopyCleared.
    Q_INVOKABLE void clearLocalCopy();
    static const QString localCopyClearedText;
    static const QString localCopyNotClearedText;

    [[nodiscard]] QVariantMap input() const { return m_input; }
    void setInput(const QVariantMap &input);
    [[nodiscard]] QVariantList rows() const;

    [[nodiscard]] static Record shownRecord(const Record &input);
    [[nodiscard]] static QList<Row> rowsFor(const Record &input);
    [[nodiscard]] static Record fromVariant(const QVariantMap &map);

signals:
    void inputChanged();
    void servicesChanged();
    void changingPasswordChanged();
    void passwordDone(const QString &message, bool success);
    void localCopyCleared(const QString &message, bool success);

private:
    QCoro::Task<> runChange(QString oldPassword, QString newPassword);
    QCoro::Task<> runClear();
    void setChanging(bool changing);

    QVariantMap m_input;
    QPointer<AppServices> m_services;
    bool m_changing = false;
};
