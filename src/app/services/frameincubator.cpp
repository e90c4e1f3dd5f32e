#include "frameincubator.h"

#include <QTimerEvent>

void FrameIncubator::incubatingObjectCountChanged(int count)
{
    if (count == 0 || m_timer != 0) return;
    // The next slice after a millisecond: a timer, not a posted call or a
    // zero timer, either of which can run slice after slice before the
    // event loop has answered anything else.
    m_timer = startTimer(1, Qt::PreciseTimer);
}

void FrameIncubator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer) return;
    killTimer(m_timer);
    m_timer = 0;
    incubateFor(kSliceMs);
    if (incubatingObjectCount() > 0) incubatingObjectCountChanged(incubatingObjectCount());
}
