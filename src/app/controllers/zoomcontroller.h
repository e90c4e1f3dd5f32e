#pragma once
// The app-wide zoom factor by which the whole window is drawn.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class ZoomController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(int percentage READ percentage NOTIFY zoomChanged)
    // The slider's range and step.
    Q_PROPERTY(double minimum READ minimum CONSTANT)
    Q_PROPERTY(double maximum READ maximum CONSTANT)
    Q_PROPERTY(double step READ step CONSTANT)

public:
    static constexpr double kMin = 0.2;
    static constexpr double kMax = 1.5; // large screens and weak eyes
    static constexpr double kDefault = 0.7;
    static constexpr double kStep = 0.05; // the zoom slider's step

    static ZoomController *instance();
    static ZoomController *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] double zoom() const { return m_zoom; }
    [[nodiscard]] int percentage() const;
    [[nodiscard]] static double minimum() { return kMin; }
    [[nodiscard]] static double maximum() { return kMax; }
    [[nodiscard]] static double step() { return kStep; }
    Q_INVOKABLE void setZoom(double value);
    Q_INVOKABLE void resetZoom();
    // Moves the zoom by `steps` slider steps (negative: smaller), onto the
    // slider's grid, within the bounds.
    Q_INVOKABLE void stepZoom(int steps);

    // Clamp into [0.2, 1.5], then round through the two-decimal text form.
    [[nodiscard]] static double normalise(double value);

signals:
    void zoomChanged();

private:
    explicit ZoomController(QObject *parent = nullptr) : QObject(parent) {}
    double m_zoom = kDefault;
};
