/*
 * Lets only the newest load decide the state: begin() raises the generation, and succeed() and
 * fail() ignore a ticket that carries an older one.
 */
#include "listload.h"

ListLoad::ListLoad(std::function<void()> start, QObject *parent)
    : QObject(parent), m_start(std::move(start))
{
}

ListLoad::Ticket ListLoad::begin()
{
    Ticket t;
    t.m_load = this;
    t.m_generation = ++m_generation;
    setState(State::Loading, {});
    return t;
}

bool ListLoad::succeed(const Ticket &ticket, bool empty)
{
    if (!ticket.current()) return false;
    setState(empty ? State::Empty : State::Ready, {});
    return true;
}

void ListLoad::moved(bool empty)
{
    // After a failure the state and its text stay as well, until a new load begins.
    if (m_state != State::Ready && m_state != State::Empty) return;
    setState(empty ? State::Empty : State::Ready, {});
}

bool ListLoad::fail(const Ticket &ticket, const QString &failure)
{
    if (!ticket.current()) return false;
    setState(State::Failed, failure);
    return true;
}

void ListLoad::setState(State state, const QString &failure)
{
    // Emitted even when the state stays: a new load's outcome is new content.
    m_state = state;
    m_failure = failure;
    emit stateChanged();
}

void ListLoad::servicesSet(bool present)
{
    m_services = present;
    startWhenReady();
}

void ListLoad::completed()
{
    m_completed = true;
    startWhenReady();
}

void ListLoad::startWhenReady()
{
    // started() turns true once m_start reaches begin(), so later calls start nothing more.
    if (m_services && m_completed && !started()) m_start();
}
