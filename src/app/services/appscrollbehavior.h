#pragma once
// Lists and tables scroll by press-and-drag with every pointer kind. Qt Quick's
// Flickable already accepts mouse drags (a desktop toolkit's default excludes
// them); this names the set so pages and tests agree on it.

#include <QInputDevice>
#include <QList>

struct AppScrollBehavior
{
    [[nodiscard]] static QList<QInputDevice::DeviceType> dragDevices()
    {
        return {QInputDevice::DeviceType::TouchScreen, QInputDevice::DeviceType::Mouse,
                QInputDevice::DeviceType::TouchPad, QInputDevice::DeviceType::Stylus};
    }
};
