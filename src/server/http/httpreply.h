#pragma once
// One HTTP answer of the records server, before it is written out.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

struct HttpReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool headOnly = false; // HEAD: the headers of `body`, without it
    // A file sent instead of `body`, read as the socket drains (opened for reading).
    std::shared_ptr<QFile> file;
    // Or pieces sent instead of `body` as the socket drains: `pieces` joined by
    // `separator` between `open` and `close`. The pieces are shared (the rendered
    // records of a register list), so that no request copies them whole.
    struct Joined
    {
        QByteArray open, separator, close;
        QList<QByteArray> pieces;
        [[nodiscard]] qint64 size() const
        {
            qint64 n = open.size() + close.size();
            for (const QByteArray &p : pieces)
                n += p.size();
            if (pieces.size() > 1) n += (pieces.size() - 1) * separator.size();
            return n;
        }
    };
    std::shared_ptr<const Joined> joined;
};

// {"error": message} with the status.
[[nodiscard]] inline HttpReply errorReply(int status, const char *message)
{
    HttpReply r;
    r.status = status;
    r.body = QByteArray::fromStdString(nlohmann::json{{"error", message}}.dump());
    return r;
}
