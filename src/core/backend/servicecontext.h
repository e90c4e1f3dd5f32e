#pragma once
// What the services need, handed to each one at construction. The pointers
// belong to AppServices (or a test) and outlive every request; the services
// copy the context into each operation, so a service object may be dropped
// while its operations run.

#include "platform/serveraddress.h"

class QNetworkAccessManager;
class SecureStore;
class PreferencesStore;
class ListFetches;

struct ServiceContext
{
    QNetworkAccessManager *network = nullptr;
    SecureStore *secureStore = nullptr;
    PreferencesStore *preferences = nullptr;
    ServerAddress server;
    // A request fails like a transport error after this long without a byte.
    int inactivityTimeoutMs = 60000;
    // Where concurrent fetches of one register list are shared; none: each
    // request fetches on its own (darta_chalani/listfetches.h).
    ListFetches *listFetches = nullptr;
};
