#pragma once
// A controller's hold on the shared list fetches of one AppServices (see
// ListFetches::hold and joinHold). The hold is let go on release(), when
// another is taken, or when the object goes.

#include <QPointer>

class AppServices;

class ListFetchHold
{
public:
    enum Kind {
        Fresh, // a new hold: fetches that ended before it are not joinable
        Join,  // takes part in the hold under way, or starts one
    };

    ListFetchHold() = default;
    ListFetchHold(const ListFetchHold &) = delete;
    ListFetchHold &operator=(const ListFetchHold &) = delete;
    ~ListFetchHold() { release(); }

    void take(AppServices *services, Kind kind);
    void release();
    [[nodiscard]] bool held() const { return m_held; }

private:
    QPointer<AppServices> m_services;
    bool m_held = false;
};
