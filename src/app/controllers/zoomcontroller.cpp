/*
 * Holds one zoom factor for the whole program; changes pass through setZoom() and normalise(), so
 * the stored value stays in bounds at two decimals.
 */
#include "zoomcontroller.h"

#include <QJSEngine>
#include <QString>
#include <algorithm>
#include <cmath>

ZoomController *ZoomController::instance()
{
    static ZoomController *s = new ZoomController;
    return s;
}

ZoomController *ZoomController::create(QQmlEngine *, QJSEngine *)
{
    ZoomController *s = instance();
    // The static pointer outlives any engine, so QML must not delete the object.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

double ZoomController::normalise(double value)
{
    // clamp() would let NaN through.
    if (std::isnan(value)) value = kDefault;
    const double clamped = std::clamp(value, kMin, kMax);
    return QString::number(clamped, 'f', 2).toDouble();
}

int ZoomController::percentage() const
{
    return int(std::lround(m_zoom * 100.0));
}

void ZoomController::setZoom(double value)
{
    const double z = normalise(value);
    if (z == m_zoom) return;
    m_zoom = z;
    emit zoomChanged();
}

void ZoomController::resetZoom()
{
    setZoom(kDefault);
}

void ZoomController::stepZoom(int steps)
{
    // From 0.72, 14.4 rounds to 14; one step up gives 15 * 0.05 = 0.75.
    setZoom((std::round(m_zoom / kStep) + steps) * kStep);
}
