#pragma once
// What every request to the records server follows, whichever sender sends
// it (HttpClient over QNetworkAccessManager; PartSender for the parts of an
// upload): nothing leaves without a usable server address, a token travels
// only as "Authorization: Bearer <token>", and a 401 to a request that
// carried a token is told to the context's sessionRejected (which ends the
// session) before the answer is returned.

#include "backend/servicecontext.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace requestpolicy {

// Throws ServiceError (Configuration) when the context has no usable server address.
void requireServer(const ServiceContext &context);
// The value of the Authorization header for `token`.
[[nodiscard]] QByteArray authorization(const QString &token);
// Tells sessionRejected of a 401 answer to a request that carried `token`.
void reportRejection(const ServiceContext &context, int status,
                     const std::optional<QString> &token);

} // namespace requestpolicy
