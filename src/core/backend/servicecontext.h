#pragma once
// What the services need, handed to each one at construction. The pointers
// belong to AppServices (or a test) and outlive every request; the services
// copy the context into each operation, so a service object may be dropped
// while its operations run.

#include "platform/serveraddress.h"

#include "records/record.h"

#include <QString>
#include <functional>

class QNetworkAccessManager;
class SecureStore;
class PreferencesStore;
enum class RegisterKind;

struct ServiceContext
{
    QNetworkAccessManager *network = nullptr;
    SecureStore *secureStore = nullptr;
    PreferencesStore *preferences = nullptr;
    ServerAddress server;
    // A request fails like a transport error after this long without a byte.
    int inactivityTimeoutMs = 60000;
    // Told after each create or update of a record has been sent, whatever
    // its outcome (an answer lost on the way may still have been stored):
    // lists fetched before it are out of date.
    std::function<void(RegisterKind)> registerChanged;
    // Told when a request that carried this bearer token was answered 401:
    // the server no longer accepts the session.
    std::function<void(const QString &token)> sessionRejected;
    // Told after a create or update was accepted: the record's id text (empty
    // for a create), the members sent and the record answered.
    std::function<void(RegisterKind, const QString &idText, const Record &sent,
                       const Record &returned)>
        recordSaved;
};
