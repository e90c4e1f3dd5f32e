/*
 * Stateless helpers around a request: one throws before sending, one builds the header, one passes
 * a 401 on through the context.
 */
#include "backend/requestpolicy.h"

#include "base/serviceerror.h"

namespace requestpolicy {

void requireServer(const ServiceContext &context)
{
    if (!context.server.ok())
        throw ServiceError(ServiceError::Kind::Configuration,
                           context.server.error.isEmpty()
                               ? QStringLiteral("No records server address is set.")
                               : context.server.error);
}

QByteArray authorization(const QString &token)
{
    return "Bearer " + token.toUtf8();
}

void reportRejection(const ServiceContext &context, int status, const std::optional<QString> &token)
{
    // The callback is tested first because calling an empty std::function throws.
    if (status == 401 && token && context.sessionRejected) context.sessionRejected(*token);
}

} // namespace requestpolicy
