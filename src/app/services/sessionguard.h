#pragma once
// Watches for the server refusing the session: the first 401 to a request
// that carried the stored token removes the stored session and tells the
// window once (sessionEnded), whichever page saw it. A 401 for a token that
// is no longer the stored one (an old request answered after a new sign-in)
// changes nothing.
//
// It also keeps what a form held when its save met the refusal, with the id
// of the user whose session ended: when that user signs in again the form
// takes it back; when another user signs in, it is dropped.

#include "backend/servicecontext.h"
#include "dashpage.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcorotask.h>

class SessionGuard : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // The page the dashboard opens on after a sign-in: that of a kept form, else Home.
    Q_PROPERTY(DashPage::Page startPage READ startPage NOTIFY draftsChanged)

public:
    static const QString expiredNotice;  // shown once per ended session
    static const QString restoredNotice; // shown by a form filled again

    explicit SessionGuard(std::function<ServiceContext()> context, QObject *parent = nullptr);

    // From the request policy (requestpolicy.h), through the context: `token`
    // was answered 401.
    void reject(const QString &token);
    // Rejections seen so far: a form compares it around its save.
    [[nodiscard]] quint64 rejections() const { return m_rejections; }

    // Keeps a form's inputs (`form` names the form, `page` is where it lives
    // on the dashboard) for the user of the ended session.
    void keepDraft(const QString &form, DashPage::Page page, const QVariantMap &inputs);
    // A sign-in of `userId`: drafts of that user become available, others go.
    void signedIn(const QString &userId);
    // The form's kept inputs, once, after its user signed in again.
    [[nodiscard]] std::optional<QVariantMap> takeDraft(const QString &form);
    [[nodiscard]] DashPage::Page startPage() const;

signals:
    // The window returns to the login screen and shows `notice` in red.
    void sessionEnded(const QString &notice);
    void draftsChanged();

private:
    struct Draft
    {
        DashPage::Page page = DashPage::Home;
        QVariantMap inputs;
    };
    QCoro::Task<> endSession(QString token);

    std::function<ServiceContext()> m_context;
    QSet<QByteArray> m_handled; // hashes of tokens already refused
    quint64 m_rejections = 0;
    QString m_draftUser; // whose drafts these are; set once the ended session's user is read
    bool m_draftsReleased = false;
    QMap<QString, Draft> m_drafts;
};
