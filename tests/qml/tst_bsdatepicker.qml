import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The BS date picker inside the zoom wrapper at 0.5: drawn and clicked at the
// zoom, moved by keyboard, bounded by its first and last dates, and ending in
// a picked date or a cancel.
Item {
    id: root
    width: 1000
    height: 700

    ZoomWrapper {
        id: wrapper
        zoom: 0.5
        availableWidth: root.width
        availableHeight: root.height
        Item {
            id: host
            anchors.fill: parent
        }
        BsDatePicker {
            id: picker
        }
    }

    SignalSpy { id: pickedSpy; target: picker; signalName: "picked" }
    SignalSpy { id: cancelSpy; target: picker; signalName: "cancelled" }

    TestCase {
        name: "BsDatePicker"
        when: windowShown

        function init() {
            AppShell.modalHost = host
            pickedSpy.clear()
            cancelSpy.clear()
        }
        function cleanup() {
            picker.close()
            AppShell.modalHost = null
        }

        // The day button showing `text` (Devanagari digits).
        function dayCell(text) {
            let found = null
            const walk = (item) => {
                if (found) return
                if (item.Accessible && item.Accessible.name === text && item.hasOwnProperty("checkable"))
                    found = item
                for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
            }
            walk(picker)
            verify(found, "no day " + text)
            return found
        }

        function test_clickAtZoomAndEnter() {
            picker.openPicker("2082-01-05", "2070-01-01", "2099-01-01")
            verify(picker.opened)
            compare(picker.parent, host)
            waitForRendering(picker)
            const cell = dayCell("१०")
            // Where the cell is drawn: half its layout position.
            const p = cell.mapToItem(root, cell.width / 2, cell.height / 2)
            const q = cell.mapToItem(wrapper, cell.width / 2, cell.height / 2)
            fuzzyCompare(p.x, q.x * 0.5, 0.5)
            mouseClick(root, p.x, p.y)
            keyClick(Qt.Key_Return)
            compare(pickedSpy.count, 1)
            const d = pickedSpy.signalArguments[0][0]
            compare(d.year, 2082)
            compare(d.month, 1)
            compare(d.day, 10)
            compare(d.gregorian, "2025-04-23")
            verify(!picker.opened)
            compare(cancelSpy.count, 0)
        }

        function test_keyboard() {
            picker.openPicker("2082-01-05", "2070-01-01", "2099-01-01")
            keyClick(Qt.Key_Right)   // 6
            keyClick(Qt.Key_Down)    // 13
            keyClick(Qt.Key_Left)    // 12
            keyClick(Qt.Key_PageDown) // next month, same day
            keyClick(Qt.Key_Enter)
            compare(pickedSpy.count, 1)
            const d = pickedSpy.signalArguments[0][0]
            compare(d.month, 2)
            compare(d.day, 12)
        }

        function test_boundsAndCancel() {
            picker.openPicker("2082-01-05", "2082-01-05", "2082-02-10")
            const before = dayCell("३")
            verify(!before.enabled)
            verify(dayCell("५").enabled)
            keyClick(Qt.Key_Up) // would leave the range: stays on the first date
            keyClick(Qt.Key_PageUp)
            keyClick(Qt.Key_Escape)
            compare(pickedSpy.count, 0)
            compare(cancelSpy.count, 1)
            verify(!picker.opened)
            picker.openPicker("2082-02-10", "2082-01-05", "2082-02-10")
            verify(!dayCell("११").enabled)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            compare(pickedSpy.count, 1)
            compare(pickedSpy.signalArguments[0][0].day, 10)
            compare(pickedSpy.signalArguments[0][0].month, 2)
        }
    }
}
