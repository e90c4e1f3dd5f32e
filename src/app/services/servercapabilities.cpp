/*
 * Holds the newest known offers of the server and numbers each ask, so that of several overlapping
 * asks the last one alone may store its answer. refresh() starts an ask and returns at once, while
 * settled() waits on answered() until nothing is pending.
 */
#include "servercapabilities.h"

#include "base/nextsignal.h"

#include <QPointer>

ServerCapabilities::ServerCapabilities(std::function<ServiceContext()> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

void ServerCapabilities::refresh()
{
    ++m_asks;
    m_pending = true;
    ask(m_context(), ++m_generation);
}

QCoro::Task<> ServerCapabilities::ask(ServiceContext context, quint64 generation)
{
    QPointer<ServerCapabilities> self(this);
    const QString server = context.server.text();
    auto asking = askServerOffers(context);
    ServerOffers offers = co_await asking;
    // self comes first because m_generation belongs to the object, which may be gone after the
    // wait. With asks 1 and 2 under way, ask 1 returns here and leaves m_pending set for ask 2.
    if (!self || generation != m_generation) co_return;
    // The server may have changed while the answer was on its way.
    if (m_context().server.text() != server) offers = ServerOffers();
    m_pending = false;
    if (!(offers == m_offers)) {
        m_offers = std::move(offers);
        emit changed();
    }
    // A slot connected to changed() may have deleted the object, hence the second test.
    if (self) emit answered();
}

QCoro::Task<ServerOffers> ServerCapabilities::settled()
{
    QPointer<ServerCapabilities> self(this);
    // Tested again after every signal, since another slot of answered() may have called refresh()
    // and set m_pending once more.
    while (self && m_pending) {
        auto waiting = base::nextSignal(this, &ServerCapabilities::answered);
        co_await waiting;
    }
    co_return self ? m_offers : ServerOffers();
}
