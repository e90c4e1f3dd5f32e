#pragma once
// Makes the objects that QML creates asynchronously (the dashboard's pages,
// `Loader { asynchronous: true }`) a few milliseconds at a time, with a pass
// of the event loop between slices, so that the window draws its frames and
// answers input and timers while they are made. Qt Quick's own controller
// gives ten milliseconds at a time when the scene is drawn on the UI thread
// (the software and basic render loops), which leaves too little of a 16 ms
// frame for the frame itself.
//
// Installed on the engine before the window is loaded:
//     engine.setIncubationController(new FrameIncubator(&engine));

#include <QObject>
#include <QQmlIncubationController>

class FrameIncubator : public QObject, public QQmlIncubationController
{
public:
    // A slice ends after the object being made when it runs out, so one
    // slice can take several times this; a short slice keeps the slice and
    // the frame under 16 ms (bench_client_scale prints the longest stall).
    static constexpr int kSliceMs = 2;

    explicit FrameIncubator(QObject *parent = nullptr) : QObject(parent) {}

protected:
    void incubatingObjectCountChanged(int count) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_timer = 0;
};
