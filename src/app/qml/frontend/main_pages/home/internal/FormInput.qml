import QtQuick
import QtQuick.Controls
import DartaChalani

// The inputs of the record forms: a leading icon in the register's colour, a
// light grey fill, a grey border that turns the accent colour (1.5 px) while
// focused, and the check's message under the box. `floatingLabel` puts the
// label on the border once the field has focus or text (the editors); the
// entry forms show it as a placeholder only. `tapOnly` makes a field that
// cannot be typed into and reports taps (the date of the entry forms).
Column {
    id: root
    property alias text: field.text
    property string label: ""
    property string icon: ""
    property color accent: WidgetThemes.lightTheme.darta
    property color focusColor: accent
    property string error: ""
    property int lines: 1
    property bool floatingLabel: false
    property bool tapOnly: false
    readonly property alias input: field
    signal tapped()

    spacing: 4

    Item {
        width: parent.width
        height: root.lines > 1 ? 24 * root.lines + 28 : 52

        TextArea {
            id: field
            anchors.fill: parent
            leftPadding: 48
            rightPadding: 14
            topPadding: root.lines > 1 ? 16 : 15
            bottomPadding: 12
            font.pixelSize: 15
            color: WidgetThemes.palette.gray900
            wrapMode: root.lines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
            readOnly: root.tapOnly
            selectByMouse: !root.tapOnly
            placeholderText: root.floatingLabel ? "" : root.label
            placeholderTextColor: WidgetThemes.palette.gray500
            Accessible.name: root.label
            Accessible.role: Accessible.EditableText
            Accessible.description: root.error
            activeFocusOnTab: true
            clip: true
            background: Rectangle {
                radius: 12
                color: WidgetThemes.palette.slate50
                border.width: field.activeFocus ? 1.5 : 1
                border.color: root.error !== "" ? WidgetThemes.palette.red600
                              : field.activeFocus ? root.focusColor : WidgetThemes.palette.slate300
            }
            // Single-line fields keep Enter out of the text; the date field
            // opens its picker on Enter or Space.
            function handleKey(event) {
                if (root.tapOnly)
                    root.tapped()
                else if (root.lines > 1 && event.key !== Qt.Key_Space)
                    event.accepted = false
                else if (event.key === Qt.Key_Space)
                    event.accepted = false
            }
            Keys.onReturnPressed: (event) => handleKey(event)
            Keys.onEnterPressed: (event) => handleKey(event)
            Keys.onSpacePressed: (event) => handleKey(event)
        }
        MouseArea {
            anchors.fill: parent
            visible: root.tapOnly
            cursorShape: Qt.PointingHandCursor
            onClicked: { field.forceActiveFocus(); root.tapped() }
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
            readonly property bool up: field.activeFocus || field.text !== ""
            x: up ? 12 : 48
            y: up ? -height / 2 : (root.lines > 1 ? 14 : (parent.height - height) / 2)
            leftPadding: up ? 4 : 0
            rightPadding: up ? 4 : 0
            text: root.label
            font.pixelSize: up ? 12 : 15
            color: root.error !== "" ? WidgetThemes.palette.red600 : (field.activeFocus ? root.focusColor : WidgetThemes.palette.gray500)
            background: Rectangle { color: floating.up ? WidgetThemes.palette.white : "transparent" }
            Behavior on y { NumberAnimation { duration: 120 } }
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    Label {
        visible: root.error !== ""
        leftPadding: 12
        text: root.error
        color: WidgetThemes.palette.red600
        font.pixelSize: 12
    }
}
