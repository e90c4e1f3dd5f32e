/*
 * Asks the server what it offers and announces the answer only when it differs from what is known.
 */
#include "servercapabilities.h"

#include <QPointer>

ServerCapabilities::ServerCapabilities(std::function<ServiceContext()> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

void ServerCapabilities::refresh()
{
    ++m_asks;
    ask(m_context(), ++m_generation);
}

QCoro::Task<> ServerCapabilities::ask(ServiceContext context, quint64 generation)
{
    QPointer<ServerCapabilities> self(this);
    const QString server = context.server.text();
    auto asking = askServerOffers(context);
    ServerOffers offers = co_await asking;
    // `self` comes first, since the comparison reads a member. After two quick refreshes, answer 1
    // finds m_generation at 2 and is dropped, whichever arrives first.
    if (!self || generation != m_generation) co_return;
    // The server may have changed while the answer was on its way.
    if (m_context().server.text() != server) offers = ServerOffers();
    if (offers == m_offers) co_return;
    m_offers = std::move(offers);
    emit changed();
}
