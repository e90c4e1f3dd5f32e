import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The login screen: the 800/801 breakpoint by the window's own width (the
// zoom wrapper does not move it), and the button replaced while signing in.
Item {
    id: root
    width: 400
    height: 300

    Component {
        id: windowComponent
        Window {
            id: win
            property alias page: page
            property alias wrapper: wrapper
            width: 801
            height: 700
            visible: true
            ZoomWrapper {
                id: wrapper
                availableWidth: win.width
                availableHeight: win.height
                zoom: 0.5
                LoginPage { id: page; anchors.fill: parent }
            }
        }
    }

    TestCase {
        name: "LoginPage"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const f = findNamed(item.children[i], name)
                if (f) return f
            }
            return null
        }
        function findText(item, text) {
            if (item.text === text && item.visible) return item
            for (let i = 0; i < item.children.length; ++i) {
                const f = findText(item.children[i], text)
                if (f) return f
            }
            return null
        }

        function test_breakpoint_data() {
            return [
                { tag: "800 narrow", width: 800, wide: false },
                { tag: "801 wide", width: 801, wide: true },
                { tag: "1366 wide", width: 1366, wide: true },
                { tag: "500 narrow", width: 500, wide: false },
            ]
        }
        function test_breakpoint(data) {
            const win = createTemporaryObject(windowComponent, root, { width: data.width })
            verify(win)
            tryVerify(() => win.page.width > 0)
            // At zoom 0.5 the page is laid out twice as wide as the window;
            // the breakpoint still reads the window.
            compare(win.page.width, data.width * 2)
            compare(win.page.wide, data.wide)
            const card = findNamed(win.page, "loginCard")
            verify(card)
            if (data.wide) {
                compare(card.radius, 24)
                compare(card.width, Math.min(1050, win.page.width - 64))
                verify(findText(win.page, "कार्यालय पत्र व्यवस्थापन प्रणाली") !== null)
            } else {
                compare(card.radius, 0)
                compare(card.width, win.page.width)
                compare(card.height, win.page.height)
                compare(findText(win.page, "कार्यालय पत्र व्यवस्थापन प्रणाली"), null)
            }
        }

        function test_busyReplacesButton() {
            const win = createTemporaryObject(windowComponent, root, { width: 1000 })
            win.wrapper.zoom = 1.0
            waitForRendering(win.page)
            // Type through the real fields.
            const fields = []
            ;(function walk(it) {
                if (it.hint === "PHONE NUMBER" || it.hint === "PASSWORD") fields.push(it)
                for (let i = 0; i < it.children.length; ++i) walk(it.children[i])
            })(win.page)
            compare(fields.length, 2)
            fields[0].text = "9800000001"
            fields[1].text = "secret"
            const button = findText(win.page, "LOGIN")
            verify(button)
            const busy = findNamed(win.page, "loginBusy")
            verify(!busy.visible)
            mouseClick(button)
            // The sign-in runs (against a closed port): the button is gone.
            verify(win.page.busy)
            verify(busy.visible)
            compare(findText(win.page, "LOGIN"), null)
            tryVerify(() => !win.page.busy, 10000)
            verify(findText(win.page, "LOGIN") !== null)
            // The typed texts survive a failure.
            compare(fields[0].text, "9800000001")
        }

        function test_opensWithPhoneFocused() {
            const win = createTemporaryObject(windowComponent, root, { width: 1000 })
            waitForRendering(win.page)
            const fields = []
            ;(function walk(it) {
                if (it.hint === "PHONE NUMBER" || it.hint === "PASSWORD") fields.push(it)
                for (let i = 0; i < it.children.length; ++i) walk(it.children[i])
            })(win.page)
            compare(fields.length, 2)
            tryVerify(() => fields[0].input.activeFocus, 2000, "the phone number field has the focus")
            verify(!fields[1].input.activeFocus)
            // The hint is a size smaller than the typed text, and goes once typed into.
            const hint = findNamed(fields[0], "hintText")
            compare(hint.font.pixelSize, 14)
            compare(fields[0].input.font.pixelSize, 15)
            verify(hint.visible)
            fields[0].text = "98"
            verify(!hint.visible)
        }

        function test_eyeFlipsPassword() {
            const win = createTemporaryObject(windowComponent, root, { width: 1000 })
            win.wrapper.zoom = 1.0
            waitForRendering(win.page)
            verify(win.page.passwordHidden)
            const eye = findNamed(win.page, "passwordEye")
            verify(eye, "eye button")
            mouseClick(eye)
            verify(!win.page.passwordHidden)
            mouseClick(eye)
            verify(win.page.passwordHidden)
        }
    }
}
