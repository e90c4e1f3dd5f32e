import QtQuick
import QtQuick.Controls
import DartaChalani

// The inputs of the record forms: a leading icon in the register's colour, a
// light grey fill, a grey border that turns the accent colour (1.5 px) while
// focused, and the check's message under the box. `floatingLabel` puts the
// label on the border once the field has focus or text (the editors); the
// entry forms show it as a placeholder only. `tapOnly` makes a field that
// cannot be typed into and reports taps (the date of the entry forms).
// One line is a TextField, which scrolls to keep the cursor in view; more
// lines are a TextArea. Tab moves on from both and never types.
Column {
    id: root
    // The TextField holds the text in both shapes: the caller's binding on
    // `text` then survives typing, since edits reach it only through
    // insert/remove, never through an assignment.
    property alias text: line.text
    property string label: ""
    property string icon: ""
    property color accent: Registers.darta.accent
    property color focusColor: accent
    property string error: ""
    property int lines: 1
    property bool floatingLabel: false
    property bool tapOnly: false
    // A one-line password: hidden text, announced as a password field.
    property bool password: false
    readonly property Item input: lines > 1 ? area : line
    signal tapped()

    spacing: 4

    // Replaces `text` inside `edit` by editing, so that the caller's binding
    // on the stored text stays in place.
    function _replaceText(edit, text) {
        const cursor = edit.cursorPosition
        _replacing = true // the empty text between the two edits is not passed on
        edit.remove(0, edit.length)
        edit.insert(0, text)
        _replacing = false
        edit.cursorPosition = Math.min(cursor, edit.length)
    }
    property bool _replacing: false

    Item {
        id: box
        width: parent.width
        height: root.lines > 1 ? 24 * root.lines + 28 : 52
        readonly property bool focused: root.input.activeFocus
        component FieldBackground: Rectangle {
            property bool focused: false
            property bool failed: false
            property color focusColor
            radius: 12
            color: WidgetThemes.palette.slate50
            border.width: focused ? 1.5 : 1
            border.color: failed ? WidgetThemes.palette.red600 : focused ? focusColor : WidgetThemes.palette.slate300
        }

        TextField {
            id: line
            objectName: "oneLine"
            anchors.fill: parent
            visible: root.lines <= 1
            leftPadding: 48
            rightPadding: 14
            topPadding: 15
            bottomPadding: 12
            topInset: 0
            bottomInset: 0
            font.pixelSize: 15
            color: WidgetThemes.palette.gray900
            readOnly: root.tapOnly
            selectByMouse: !root.tapOnly
            placeholderText: root.floatingLabel ? "" : root.label
            placeholderTextColor: WidgetThemes.palette.gray500
            echoMode: root.password ? TextInput.Password : TextInput.Normal
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            // Qt reports no name for a password edit (it sets passwordEdit
            // itself once a screen reader is active): the label is then
            // also the description, which Qt keeps.
            Accessible.passwordEdit: root.password
            Accessible.description: root.password && root.error !== "" ? root.label + ". " + root.error
                                  : root.password ? root.label : root.error
            background: FieldBackground {
                focused: box.focused; failed: root.error !== ""; focusColor: root.focusColor
            }
            // A pasted line break becomes a space: one line stays one line.
            onTextChanged: {
                if (root.lines > 1)
                    return
                const flat = text.replace(/\r\n|[\r\n\u2028\u2029]/g, " ")
                if (flat !== text)
                    root._replaceText(line, flat)
            }
            // The date field opens its picker on Enter or Space.
            Keys.onReturnPressed: (event) => { if (root.tapOnly) root.tapped(); else event.accepted = false }
            Keys.onEnterPressed: (event) => { if (root.tapOnly) root.tapped(); else event.accepted = false }
            Keys.onSpacePressed: (event) => { if (root.tapOnly) root.tapped(); else event.accepted = false }
        }

        TextArea {
            id: area
            objectName: "multiLine"
            anchors.fill: parent
            visible: root.lines > 1
            activeFocusOnTab: visible
            leftPadding: 48
            rightPadding: 14
            topPadding: 16
            bottomPadding: 12
            font.pixelSize: 15
            color: WidgetThemes.palette.gray900
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            placeholderText: root.floatingLabel ? "" : root.label
            placeholderTextColor: WidgetThemes.palette.gray500
            Accessible.name: root.label
            Accessible.role: Accessible.EditableText
            Accessible.description: root.error
            clip: true
            background: FieldBackground {
                focused: box.focused; failed: root.error !== ""; focusColor: root.focusColor
            }
            // Kept equal to the stored text both ways, never by a binding: a
            // binding would set the area's text after each key, which puts its
            // cursor back at the start.
            Component.onCompleted: text = line.text
            onTextChanged: if (line.text !== text) root._replaceText(line, text)
            Connections {
                target: line
                function onTextChanged() {
                    if (!root._replacing && area.text !== line.text)
                        area.text = line.text
                }
            }
            // Tab moves on, as in every other field.
            Keys.onTabPressed: (event) => root._moveFocus(area, !(event.modifiers & Qt.ShiftModifier), event)
            Keys.onBacktabPressed: (event) => root._moveFocus(area, false, event)
        }
        MouseArea {
            anchors.fill: parent
            visible: root.tapOnly
            cursorShape: Qt.PointingHandCursor
            onClicked: { line.forceActiveFocus(); root.tapped() }
        }
        Text {
            x: 14
            y: root.lines > 1 ? 14 : (parent.height - height) / 2
            text: MaterialIcons.glyph(root.icon)
            font.family: MaterialIcons.family
            font.pixelSize: 22
            color: root.accent
            Accessible.ignored: true
        }
        Label {
            id: floating
            visible: root.floatingLabel
            readonly property bool up: box.focused || root.text !== ""
            x: up ? 12 : 48
            y: up ? -height / 2 : (root.lines > 1 ? 14 : (parent.height - height) / 2)
            leftPadding: up ? 4 : 0
            rightPadding: up ? 4 : 0
            text: root.label
            font.pixelSize: up ? 12 : 15
            color: root.error !== "" ? WidgetThemes.palette.red600 : (box.focused ? root.focusColor : WidgetThemes.palette.gray500)
            background: Rectangle { color: floating.up ? WidgetThemes.palette.white : "transparent" }
            Behavior on y { NumberAnimation { duration: 120 } }
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    // The check's message wraps within the field's width (a dialog's edge
    // would otherwise cut a long one).
    Label {
        objectName: "fieldError"
        visible: root.error !== ""
        width: root.width
        leftPadding: 12
        wrapMode: Text.Wrap
        text: root.error
        textFormat: Text.PlainText
        color: WidgetThemes.palette.red600
        font.pixelSize: 12
    }

    function _moveFocus(from, forward, event) {
        const next = from.nextItemInFocusChain(forward)
        if (next && next !== from)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        event.accepted = true
    }
}
