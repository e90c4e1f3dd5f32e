#pragma once
// What the records server offers beyond the registers, for the pages: asked
// at sign-in and at each start of the dashboard (without a token). Until an
// answer comes, and after any failure, it offers nothing, so every page
// keeps to what a plain records server does.

#include "backend/serveroffers.h"
#include "backend/servicecontext.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <qcorotask.h>

class ServerCapabilities : public QObject
{
    Q_OBJECT
    // The names offered ("users", "attachments", ...).
    Q_PROPERTY(QStringList offered READ offered NOTIFY changed)

public:
    explicit ServerCapabilities(std::function<ServiceContext()> context, QObject *parent = nullptr);

    // Asks again; the answer replaces what is known once it arrives. An
    // answer to an earlier ask, or from another server, is dropped.
    Q_INVOKABLE void refresh();

    [[nodiscard]] const ServerOffers &offers() const { return m_offers; }
    [[nodiscard]] QStringList offered() const { return m_offers.names(); }
    Q_INVOKABLE bool has(const QString &name) const { return m_offers.has(name); }
    Q_INVOKABLE QVariantMap details(const QString &name) const
    {
        return m_offers.details(name).toVariantMap();
    }
    // Asks made since start (tests).
    [[nodiscard]] int asks() const { return m_asks; }
    // The offers once the newest ask has been answered (at once when none is
    // under way). Never throws.
    [[nodiscard]] QCoro::Task<ServerOffers> settled();

signals:
    void changed();
    // The newest ask was answered (whether or not the offers changed).
    void answered();

private:
    QCoro::Task<> ask(ServiceContext context, quint64 generation);

    std::function<ServiceContext()> m_context;
    ServerOffers m_offers;
    quint64 m_generation = 0;
    int m_asks = 0;
    bool m_pending = false;
};
