import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The shared form controls: a button without an action is disabled; the
// text field's look follows its focus; an obscured field hides its text
// while its trailing control stays usable.
Item {
    id: root
    width: 600
    height: 400

    property int runs: 0
    property int trailingPresses: 0

    Column {
        spacing: 20
        CustomButton { id: withoutAction; width: 300; height: 54; label: "NONE" }
        CustomButton { id: withAction; width: 300; height: 54; label: "RUN"; action: function() { root.runs++ } }
        CustomTextField { id: plain; width: 300; hint: "PLAIN"; icon: "phone" }
        CustomTextField {
            id: secret
            width: 300
            hint: "SECRET"
            icon: "lock_outline"
            obscured: true
            trailing: Component {
                ToolButton {
                    objectName: "trailingButton"
                    width: 40; height: 40
                    Accessible.name: "Trailing"
                    onClicked: root.trailingPresses++
                }
            }
        }
    }

    TestCase {
        name: "FormControls"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const f = findNamed(item.children[i], name)
                if (f) return f
            }
            return null
        }
        function iconOf(field) {
            let found = null
            ;(function walk(it) {
                if (!found && it.name === field.icon && it.size === 22) found = it
                for (let i = 0; i < it.children.length; ++i) walk(it.children[i])
            })(field)
            return found
        }

        function test_buttonNeedsAnAction() {
            verify(!withoutAction.enabled)
            verify(withAction.enabled)
            mouseClick(withoutAction)
            compare(root.runs, 0)
            mouseClick(withAction)
            compare(root.runs, 1)
        }

        // By keyboard: the focused button shows it, and Enter, Return and Space press it.
        function test_buttonByKeyboard() {
            root.runs = 0
            const inner = findChild(withAction, "customButton")
            verify(inner)
            const ring = findChild(withAction, "customButtonFocus")
            verify(ring)
            compare(ring.visible, false)
            inner.forceActiveFocus(Qt.TabFocusReason)
            verify(inner.activeFocus)
            verify(ring.visible)
            keyClick(Qt.Key_Return)
            compare(root.runs, 1)
            keyClick(Qt.Key_Enter)
            compare(root.runs, 2)
            keyClick(Qt.Key_Space)
            compare(root.runs, 3)
            root.runs = 0
        }

        function test_focusChangesLook() {
            const icon = iconOf(plain)
            verify(icon)
            verify(!plain.focused)
            compare(icon.color, Qt.color("#94A3B8"))
            mouseClick(plain.input)
            verify(plain.focused)
            tryCompare(icon, "color", Qt.color("#EA3A00"))
            mouseClick(secret.input)
            verify(!plain.focused)
            tryCompare(icon, "color", Qt.color("#94A3B8"))
        }

        function test_obscuredKeepsTrailingUsable() {
            mouseClick(secret.input)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(secret.text, "ab")
            compare(secret.input.echoMode, TextInput.Password)
            verify(secret.input.displayText !== "ab")
            const trailing = findNamed(secret, "trailingButton")
            verify(trailing)
            mouseClick(trailing)
            compare(root.trailingPresses, 1)
            compare(secret.text, "ab")
            // No validator: anything typed is kept for the caller to check.
            verify(secret.input.validator === null)
        }
    }
}
