/*
 * Sends a request with the stored token and pairs the status with a leniently parsed body; a small
 * helper percent-encodes ids for paths.
 */
#include "backend/authorizedcall.h"

#include "backend/auth/authservice.h"

#include <QUrl>

QCoro::Task<ServerAnswer> authorizedCall(ServiceContext context, HttpRequest request)
{
    const AuthService auth(context);
    auto reading = auth.getToken();
    request.bearerToken = co_await reading;
    auto sending = HttpClient(context).send(std::move(request));
    const HttpResponse response = co_await sending;
    ServerAnswer answer;
    answer.status = response.status;
    const QByteArray utf8 = response.utf8();
    // An empty or white-space body, usual with a 204, skips the parser and leaves `body` at its
    // default.
    if (!utf8.trimmed().isEmpty()) {
        try {
            answer.body = records::parseJson(utf8);
        } catch (const std::exception &) {
            answer.body = Record(); // an answer that is not JSON carries nothing we show
        }
    }
    co_return answer;
}

QString pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
