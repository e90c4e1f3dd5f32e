import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The zoom by keyboard and by its slider: the window-wide keys step and
// reset it, and a dragged slider handle stays under the pointer at every zoom
// (the dialog is drawn at the zoom it changes).
Item {
    id: root
    width: 1000
    height: 700

    ZoomShortcuts {}
    MainDashController { id: dash }
    ZoomWrapper {
        id: wrapper
        zoom: ZoomController.zoom
        availableWidth: root.width
        availableHeight: root.height
        Item { id: host; anchors.fill: parent }
        ZoomDialog { id: dialog; controller: dash }
    }

    TestCase {
        name: "ZoomKeys"
        when: windowShown

        function init() { AppShell.modalHost = host }
        function cleanup() {
            dialog.close()
            AppShell.modalHost = null
            ZoomController.resetZoom()
        }

        function test_keys() {
            ZoomController.setZoom(0.2)
            keyClick(Qt.Key_Minus, Qt.ControlModifier)
            compare(ZoomController.percentage, 20) // bounded
            keyClick(Qt.Key_Equal, Qt.ControlModifier)
            compare(ZoomController.percentage, 25)
            keyClick(Qt.Key_Equal, Qt.ControlModifier)
            keyClick(Qt.Key_Equal, Qt.ControlModifier)
            compare(ZoomController.percentage, 35)
            keyClick(Qt.Key_Minus, Qt.ControlModifier)
            compare(ZoomController.percentage, 30)
            // Past full size, up to 150% and no further.
            ZoomController.setZoom(0.95)
            keyClick(Qt.Key_Equal, Qt.ControlModifier)
            compare(ZoomController.percentage, 100)
            keyClick(Qt.Key_Equal, Qt.ControlModifier)
            compare(ZoomController.percentage, 105)
            ZoomController.setZoom(1.45)
            keyClick(Qt.Key_Equal, Qt.ControlModifier)
            compare(ZoomController.percentage, 150)
            keyClick(Qt.Key_Equal, Qt.ControlModifier)
            compare(ZoomController.percentage, 150)
            keyClick(Qt.Key_0, Qt.ControlModifier)
            compare(ZoomController.percentage, 70)
        }

        function test_dragKeepsHandleUnderPointer_data() {
            // Pressed far from the row before: a press where the last one was would
            // count as its double click.
            return [ { tag: "20%", zoom: 0.2 }, { tag: "65%", zoom: 0.65 }, { tag: "100%", zoom: 1.0 },
                     { tag: "150%", zoom: 1.5 } ]
        }
        function test_dragKeepsHandleUnderPointer(data) {
            ZoomController.setZoom(data.zoom)
            dialog.open()
            const slider = findChild(dialog, "zoomSlider")
            verify(slider)
            waitForRendering(slider)
            const handleCentre = () => slider.handle.mapToItem(root, slider.handle.width / 2,
                                                               slider.handle.height / 2)
            let p = handleCentre()
            mousePress(root, p.x, p.y)
            verify(slider.pressed)
            const y = p.y
            let x = p.x
            // Towards the other end of the track, in small moves. The handle
            // may trail by the drag threshold and snap by half a step.
            const dir = data.zoom > 0.6 ? -1 : 1
            const stepPx = slider.availableWidth * data.zoom * slider.stepSize / (slider.to - slider.from)
            const slack = Qt.styleHints.startDragDistance + stepPx
            for (let i = 0; i < 12; ++i) {
                x += dir * 6
                mouseMove(root, x, y, -1, Qt.LeftButton)
                wait(20)
                p = handleCentre()
                verify(Math.abs(p.x - x) <= slack,
                       "handle at " + p.x + ", pointer at " + x + ", slack " + slack)
            }
            mouseRelease(root, x, y)
            // Released, the value is the zoom.
            fuzzyCompare(ZoomController.zoom, slider.value, 0.001)
            verify(Math.abs(ZoomController.zoom - data.zoom) > 0.01)
        }
    }
}
