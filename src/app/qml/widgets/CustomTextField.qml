pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import DartaChalani

// Single-line input whose look follows its keyboard focus: an orange glow,
// orange icon and white fill while focused; a faint shadow, grey icon and pale
// fill otherwise. It validates nothing: the caller checks the text.
FocusScope {
    id: root
    property alias text: field.text
    readonly property alias input: field
    property string hint: ""
    property string icon: ""
    property bool obscured: false
    // Shown at the right end inside the box (e.g. a show/hide button).
    property Component trailing: null
    // Qt input-method hints: Qt.ImhDigitsOnly for a numeric keyboard.
    property int keyboardType: Qt.ImhNone
    property bool error: false
    readonly property bool focused: field.activeFocus

    readonly property color accent: WidgetThemes.lightTheme.secondary
    readonly property color grey: WidgetThemes.palette.slate400

    implicitWidth: 320
    implicitHeight: 56

    BoxShadow {
        target: box
        radius: 16
        color: root.focused ? WidgetThemes.alpha(WidgetThemes.lightTheme.secondary, 0.18) : WidgetThemes.alpha(WidgetThemes.palette.black, 0.03)
        blur: root.focused ? 14 : 8
        spread: root.focused ? 2 : 0
        offsetY: root.focused ? 4 : 2
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on blur { NumberAnimation { duration: 200 } }
        Behavior on spread { NumberAnimation { duration: 200 } }
        Behavior on offsetY { NumberAnimation { duration: 200 } }
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 16
        color: root.focused ? WidgetThemes.palette.white : WidgetThemes.lightTheme.scaffoldBackground
        border.width: root.focused ? 2 : 1
        border.color: root.error ? (root.focused ? WidgetThemes.palette.errorStrong : WidgetThemes.palette.errorLight)
                                 : (root.focused ? root.accent : (root.enabled ? WidgetThemes.lightTheme.cardBorder : WidgetThemes.palette.gray200))
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on border.color { ColorAnimation { duration: 200 } }

        MaterialIcon {
            id: leading
            visible: root.icon !== ""
            name: root.icon
            size: 22
            color: root.focused ? root.accent : root.grey
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            Behavior on color { ColorAnimation { duration: 200 } }
        }

        TextField {
            id: field
            focus: true
            anchors.left: leading.visible ? leading.right : parent.left
            anchors.leftMargin: leading.visible ? 12 : 16
            anchors.right: trailingLoader.active ? trailingLoader.left : parent.right
            anchors.rightMargin: trailingLoader.active ? 4 : 16
            anchors.verticalCenter: parent.verticalCenter
            background: null
            leftPadding: 0
            rightPadding: 0
            topPadding: 8
            bottomPadding: 8
            color: WidgetThemes.lightTheme.textOnSurface
            font.pixelSize: 15
            font.weight: Font.Medium
            echoMode: root.obscured ? TextInput.Password : TextInput.Normal
            inputMethodHints: root.keyboardType
            selectByMouse: true
            cursorDelegate: Rectangle {
                width: 2
                color: root.accent
                visible: field.cursorVisible
            }
            Accessible.name: root.hint
            Accessible.role: Accessible.EditableText
        }
        // The hint, a size smaller than the typed text (a TextField's own
        // placeholder takes the field's font).
        Label {
            objectName: "hintText"
            x: field.x
            width: field.width
            anchors.verticalCenter: field.verticalCenter
            visible: field.text === "" && field.preeditText === ""
            text: root.hint
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.grey
            font.pixelSize: 14
            Accessible.ignored: true
        }

        Loader {
            id: trailingLoader
            active: root.trailing !== null
            sourceComponent: root.trailing
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
