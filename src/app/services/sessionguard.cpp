/*
 * Turns a refused token into a single end of the session and carries form inputs over to the next
 * sign-in. reject() notes the token and queues endSession(), which removes the session if that
 * token is still the stored one and records whose session it was. Kept drafts stay locked until
 * signedIn() receives that same user id; from then on startPage() and takeDraft() can see them.
 */
#include "sessionguard.h"

#include "backend/auth/authservice.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QPointer>
#include <QTimer>

const QString SessionGuard::expiredNotice =
    QStringLiteral("सत्र समाप्त भयो। फेरि लगइन गर्नुहोस्। (Session expired. Please sign in again.)");
const QString SessionGuard::restoredNotice = QStringLiteral(
    "तपाईंको अघिल्लो विवरण फेरि भरिएको छ। (Your earlier entry has been filled in again.)");

namespace {

QByteArray hashOf(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

SessionGuard::SessionGuard(std::function<ServiceContext()> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

void SessionGuard::reject(const QString &token)
{
    // The set keeps a hash, so the token's text does not stay in it for the life of the object.
    // The hash goes in before the timer starts, so a page with three requests answered 401 for one
    // token queues one endSession().
    const QByteArray hash = hashOf(token);
    if (m_handled.contains(hash)) return;
    m_handled.insert(hash);
    ++m_rejections;
    // Later in the event loop: the page whose request this was first handles
    // its own failure (a form keeps its inputs) before the window moves on.
    QPointer<SessionGuard> self(this);
    QTimer::singleShot(0, this, [self, token] {
        if (self) self->endSession(token);
    });
}

QCoro::Task<> SessionGuard::endSession(QString token)
{
    QPointer<SessionGuard> self(this);
    const AuthService auth(m_context());
    std::optional<QString> stored;
    std::optional<Record> user;
    bool removed = false;
    try {
        auto readingToken = auth.getToken();
        stored = co_await readingToken;
        // The user is read before logout(), which deletes that record together with the token.
        if (stored && *stored == token) {
            try {
                auto readingUser = auth.getUser();
                user = co_await readingUser;
            } catch (const std::exception &) {
                // An unreadable user record: the session still goes.
            }
            auto removing = auth.logout();
            co_await removing;
            removed = true;
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "session refused by the server; removing it failed:" << e.what();
    }
    // Also reached after a failure. If reading the token threw, stored is empty and nothing
    // happens; if the removal threw, stored still equals token and the window is told all the
    // same.
    if (!self || !stored || *stored != token) co_return;
    // The id is empty when the user record could not be read or has no id. signedIn() then matches
    // nobody and drops the drafts.
    const QString id = user ? records::textValue(*user, "id").value_or(QString()) : QString();
    // The drafts kept around this refusal are this user's.
    m_draftUser = id;
    m_draftsReleased = false;
    if (!removed) qWarning("session refused by the server; the stored session stays");
    emit draftsChanged();
    emit sessionEnded(expiredNotice);
}

void SessionGuard::keepDraft(const QString &form, DashPage::Page page, const QVariantMap &inputs)
{
    // One draft per form: a later one under the same name replaces the earlier.
    m_drafts.insert(form, Draft{page, inputs});
    m_draftsReleased = false;
    emit draftsChanged();
}

void SessionGuard::signedIn(const QString &userId)
{
    if (m_drafts.isEmpty()) return;
    // Without the test for an empty owner, an empty userId would match drafts whose owner is
    // unknown.
    if (!m_draftUser.isEmpty() && userId == m_draftUser) {
        m_draftsReleased = true;
    } else {
        m_drafts.clear();
        m_draftUser.clear();
        m_draftsReleased = false;
    }
    emit draftsChanged();
}

std::optional<QVariantMap> SessionGuard::takeDraft(const QString &form)
{
    if (!m_draftsReleased || !m_drafts.contains(form)) return std::nullopt;
    const Draft draft = m_drafts.take(form);
    // With the last draft gone, the owner and the release are reset, so later drafts start locked.
    if (m_drafts.isEmpty()) {
        m_draftUser.clear();
        m_draftsReleased = false;
    }
    emit draftsChanged();
    return draft.inputs;
}

DashPage::Page SessionGuard::startPage() const
{
    if (!m_draftsReleased || m_drafts.isEmpty()) return DashPage::Home;
    // The map is sorted by form name, so with several drafts the first name in that order decides
    // the page, not the draft kept first.
    return m_drafts.first().page;
}
