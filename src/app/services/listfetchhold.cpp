/*
 * Pairs each hold on the shared list fetches with one release, even when calls repeat or the
 * services are destroyed first.
 */
#include "listfetchhold.h"

#include "appservices.h"

void ListFetchHold::take(AppServices *services, Kind kind)
{
    release();
    if (!services) return;
    if (kind == Fresh)
        services->listFetches().hold();
    else
        services->listFetches().joinHold();
    m_services = services;
    m_held = true;
}

void ListFetchHold::release()
{
    if (!m_held) return;
    // Cleared first, so a nested call finds nothing to release.
    m_held = false;
    if (m_services) m_services->listFetches().release();
    m_services = nullptr;
}
