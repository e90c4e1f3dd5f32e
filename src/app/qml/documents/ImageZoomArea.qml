import QtQuick
import QtQuick.Controls
import DartaChalani

// An image fitted into the area, keeping its proportions, that zooms between
// 0.5 and 4.0 (wheel, pinch, double-click to reset) and pans when larger
// than the area.
Item {
    id: area
    property alias source: image.source
    property AttachmentViewerController controller
    property real zoom: 1.0
    readonly property alias status: image.status

    function zoomTo(z) { zoom = controller.clampZoom(z) }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: Math.max(width, width * area.zoom)
        contentHeight: Math.max(height, height * area.zoom)
        boundsBehavior: Flickable.StopAtBounds

        Image {
            id: image
            objectName: "attachmentImage"
            width: flick.width * area.zoom
            height: flick.height * area.zoom
            x: (flick.contentWidth - width) / 2
            y: (flick.contentHeight - height) / 2
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
            smooth: true
            mipmap: true
            Accessible.role: Accessible.Graphic
            Accessible.name: area.controller ? area.controller.fileName : ""
        }

        PinchArea {
            width: flick.contentWidth
            height: flick.contentHeight
            property real startZoom: 1
            onPinchStarted: startZoom = area.zoom
            onPinchUpdated: (pinch) => area.zoomTo(startZoom * pinch.scale)
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                onDoubleClicked: area.zoomTo(1.0)
                onWheel: (wheel) => {
                    if (wheel.angleDelta.y === 0) {
                        wheel.accepted = false
                        return
                    }
                    const before = area.zoom
                    area.zoomTo(before * (wheel.angleDelta.y > 0 ? 1.15 : 1 / 1.15))
                    // Keep the point under the cursor in place.
                    const k = area.zoom / before
                    const vx = wheel.x - flick.contentX
                    const vy = wheel.y - flick.contentY
                    flick.contentX = Math.max(0, Math.min(wheel.x * k - vx, flick.contentWidth - flick.width))
                    flick.contentY = Math.max(0, Math.min(wheel.y * k - vy, flick.contentHeight - flick.height))
                }
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: image.status === Image.Loading
        visible: running
    }
}
