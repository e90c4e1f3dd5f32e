#pragma once
// What a records server offers beyond the two registers, as its
// GET /capabilities answers: one member per addition ("users", "history",
// "attachments", ...), each with its details. A server that answers anything
// else (404, an error, no answer, not an object) offers nothing, and the
// client keeps to the registers alone.

#include "backend/servicecontext.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class ServerOffers
{
public:
    ServerOffers() = default;
    // The offers in a 200 answer's body; none unless it is a JSON object.
    [[nodiscard]] static ServerOffers fromAnswer(int status, const QByteArray &body);

    [[nodiscard]] bool has(const QString &name) const { return m_members.contains(name); }
    // The member's details; empty when it is not an object or not offered.
    [[nodiscard]] QJsonObject details(const QString &name) const
    {
        return m_members.value(name).toObject();
    }
    [[nodiscard]] QStringList names() const { return m_members.keys(); }
    [[nodiscard]] bool isEmpty() const { return m_members.isEmpty(); }
    bool operator==(const ServerOffers &other) const
    {
        return m_members == other.m_members && m_unreached == other.m_unreached;
    }
    // Nothing offered because no answer came (the server could not be reached).
    [[nodiscard]] bool unreached() const { return m_unreached; }
    [[nodiscard]] static ServerOffers unreachedServer()
    {
        ServerOffers o;
        o.m_unreached = true;
        return o;
    }

private:
    QJsonObject m_members;
    bool m_unreached = false;
};

// Asks without a token; never throws (every failure is "nothing offered").
[[nodiscard]] QCoro::Task<ServerOffers> askServerOffers(ServiceContext context);
