import QtQuick
import Qt5Compat.GraphicalEffects

// A box shadow or glow behind a rounded box, in the terms designers give
// (colour with opacity, blur, spread, vertical offset). Place it as a sibling
// just before the box and bind `target` to it.
RectangularGlow {
    property Item target: null
    property real blur: 8
    property real spread: 0
    property real offsetY: 0
    property real radius: 16

    x: target ? target.x - spread : 0
    y: target ? target.y - spread + offsetY : 0
    width: target ? target.width + 2 * spread : 0
    height: target ? target.height + 2 * spread : 0
    glowRadius: blur / 2
    cornerRadius: radius + glowRadius
}
