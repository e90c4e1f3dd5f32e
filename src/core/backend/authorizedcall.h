#pragma once
// One request with the stored bearer token, for the additions a server may
// offer (accounts, users, history): the caller reads the status itself, since
// each status has its own message there. Transport failures throw as
// HttpClient's do.

#include "backend/httpclient.h"
#include "records/record.h"

#include <QCoro/QCoroTask>

struct ServerAnswer
{
    int status = 0;
    Record body; // the decoded JSON body; null when empty or not JSON
    [[nodiscard]] bool ok() const { return status >= 200 && status < 300; }
};

// Reads the token, sends `request` with it (the body is sent as given).
[[nodiscard]] QCoro::Task<ServerAnswer> authorizedCall(ServiceContext context, HttpRequest request);
// `text` percent-encoded for one path segment.
[[nodiscard]] QString pathSegment(const QString &text);
