import QtQuick

// Lays its children out in a box of W/z × H/z and paints it scaled by z from
// the top-left corner, so it fills W × H exactly; input is mapped through the
// same transform by Qt Quick. At z = 1 there is no transform at all.
Item {
    id: wrapper
    property real zoom: 1.0
    property real availableWidth: 0
    property real availableHeight: 0

    x: 0
    y: 0
    width: zoom === 1.0 ? availableWidth : availableWidth / zoom
    height: zoom === 1.0 ? availableHeight : availableHeight / zoom
    transformOrigin: Item.TopLeft
    scale: zoom
}
