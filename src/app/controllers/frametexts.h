#pragma once
// The fixed texts of the dashboard frame's side bar, header buttons and zoom
// dialog in one language. MainDashController gives them for the active one.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct FrameTexts
{
    Q_GADGET
    QML_VALUE_TYPE(frameTexts)
    Q_PROPERTY(QString appTitle MEMBER appTitle CONSTANT)
    Q_PROPERTY(QString logout MEMBER logout CONSTANT)
    Q_PROPERTY(QString search MEMBER search CONSTANT)
    Q_PROPERTY(QString refresh MEMBER refresh CONSTANT)
    Q_PROPERTY(QString zoomTitle MEMBER zoomTitle CONSTANT)
    Q_PROPERTY(QString zoomCurrent MEMBER zoomCurrent CONSTANT)
    Q_PROPERTY(QString zoomPresets MEMBER zoomPresets CONSTANT)
    Q_PROPERTY(QString zoomReset MEMBER zoomReset CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)

public:
    QString appTitle;
    QString logout;
    QString search;
    QString refresh;
    QString zoomTitle;
    QString zoomCurrent; // followed by the zoom in percent and "%"
    QString zoomPresets;
    QString zoomReset;
    QString close;

    [[nodiscard]] static const FrameTexts &of(bool nepali);
    friend bool operator==(const FrameTexts &, const FrameTexts &) = default;
};
