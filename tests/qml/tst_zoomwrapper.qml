import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The zoom wrapper: layout size W/z × H/z, drawn at z from the top-left, and
// clicks land on the control drawn under them.
Item {
    id: root
    width: 1200
    height: 800

    ZoomWrapper {
        id: wrapper
        availableWidth: root.width
        availableHeight: root.height
        zoom: 0.5
        Button {
            id: button
            x: 1800; y: 1200; width: 200; height: 100
            text: "Target"
            property int hits: 0
            onClicked: hits++
        }
    }

    TestCase {
        name: "ZoomWrapper"
        when: windowShown

        function test_layoutAndInput() {
            wrapper.zoom = 0.5
            compare(wrapper.width, 2400)
            compare(wrapper.height, 1600)
            const p = wrapper.mapToItem(root, wrapper.width, wrapper.height)
            compare(p.x, 1200)
            compare(p.y, 800)
            // Drawn at (900, 600)..(1000, 650) in the window.
            mouseClick(root, 950, 625)
            compare(button.hits, 1)
            mouseClick(root, 1850, 1225) // where it would be without the scale
            compare(button.hits, 1)
        }

        function test_identityAtOne() {
            wrapper.zoom = 1.0
            compare(wrapper.width, 1200)
            compare(wrapper.height, 800)
            compare(wrapper.scale, 1)
        }

        function test_controllerDrivesZoom() {
            ZoomController.setZoom(0.19)
            compare(ZoomController.zoom, 0.2)
            ZoomController.resetZoom()
            compare(ZoomController.percentage, 70)
        }
    }
}
