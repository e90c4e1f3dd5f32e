/*
 * Computes the window's opening rectangle and minimum size from the screen's available area.
 */
#include "windowplacement.h"

namespace windowplacement {

QRect initialGeometry(const QRect &available)
{
    if (available.isEmpty()) return QRect(QPoint(0, 0), kPreferred);
    const QSize size = kPreferred.boundedTo(available.size());
    // On an area of 1920 x 1040 at the origin the window opens at (277, 136): (1920 - 1366) / 2
    // and (1040 - 768) / 2.
    const QPoint topLeft(available.x() + (available.width() - size.width()) / 2,
                         available.y() + (available.height() - size.height()) / 2);
    return QRect(topLeft, size);
}

QSize minimumSize(const QRect &available)
{
    if (available.isEmpty()) return kMinimum;
    return kMinimum.boundedTo(available.size());
}

} // namespace windowplacement
