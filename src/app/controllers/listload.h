#pragma once
// The load of a list page's server data, one lifecycle for the register
// views, the update choosers, the uploaded files page and the Word model
// page: a generation counter (only the newest load's outcome is shown, and
// none once the page is gone), the state its LoadStatePane shows, the
// failure's text, Retry, and one start: the first load begins once the page
// is complete and has its services, whichever comes last.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class ListLoad : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A list load belongs to its page's controller.")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)

public:
    enum class State { Loading, Failed, Empty, Ready };
    Q_ENUM(State)

    // `start` begins a load of the page (it calls begin()).
    explicit ListLoad(std::function<void()> start, QObject *parent = nullptr);

    // One load. Current while no newer load began and the ListLoad lives.
    class Ticket
    {
    public:
        [[nodiscard]] bool current() const
        {
            return m_load && m_load->m_generation == m_generation;
        }
        // The page's first load (later ones are refreshes and retries).
        [[nodiscard]] bool first() const { return m_generation == 1; }

    private:
        friend class ListLoad;
        QPointer<ListLoad> m_load;
        int m_generation = 0;
    };

    // A new load; the state is Loading until it ends.
    [[nodiscard]] Ticket begin();
    // Ends the load of `ticket` when it is still current; says whether it was.
    bool succeed(const Ticket &ticket, bool empty);
    bool fail(const Ticket &ticket, const QString &failure);
    // A shown list that moved by itself (kept current by change cursors):
    // Ready or Empty by its new rows, never passing through Loading, so that
    // nothing the pane shows or holds the keyboard goes away meanwhile. A load
    // under way is left to end as it will.
    void moved(bool empty);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] QString failure() const { return m_failure; }
    [[nodiscard]] bool started() const { return m_generation > 0; }

    // The start trigger, called by the controller as it gets its services
    // and as QML completes it.
    void servicesSet(bool present);
    void completed();

    // Loads again (the pane's Retry).
    Q_INVOKABLE void retry() { m_start(); }

signals:
    void stateChanged();

private:
    void setState(State state, const QString &failure);
    void startWhenReady();

    std::function<void()> m_start;
    State m_state = State::Loading;
    QString m_failure;
    int m_generation = 0;
    bool m_services = false;
    bool m_completed = false;
};
