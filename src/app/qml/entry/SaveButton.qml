import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DartaChalani

// A full-width gradient button with an icon; while `busy` a small white
// progress ring and `busyLabel` take the icon's and label's place.
AbstractButton {
    id: root
    property string label: ""
    property string busyLabel: ""
    property bool busy: false
    property string iconName: "check_circle"
    property color accent: Registers.darta.accent
    property color accentLight: accent
    property real fontSize: 16
    // White with an accent border and accent text instead of the gradient.
    property bool outlined: false
    readonly property color ink: outlined ? accent : WidgetThemes.palette.white

    implicitHeight: 52
    focusPolicy: Qt.StrongFocus
    Accessible.name: busy ? busyLabel : label
    Accessible.role: Accessible.Button
    Keys.onReturnPressed: if (enabled) root.clicked()
    Keys.onEnterPressed: if (enabled) root.clicked()

    background: Rectangle {
        radius: 14
        opacity: root.enabled ? 1 : 0.6
        border.width: root.outlined ? 1.5 : 0
        border.color: root.accent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root.outlined ? WidgetThemes.palette.white : root.accent }
            GradientStop { position: 1; color: root.outlined ? WidgetThemes.palette.white : root.accentLight }
        }
        Rectangle {
            anchors.fill: parent; radius: parent.radius
            color: root.outlined ? root.accent : WidgetThemes.palette.white
            opacity: root.pressed ? 0.15 : (root.hovered ? 0.07 : 0)
        }
        // The keyboard's focus ring, outside the fill (which would hide it).
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            color: "transparent"
            border.width: 2
            border.color: root.outlined ? root.accent : WidgetThemes.lightTheme.textOnSurface
            visible: root.visualFocus
        }
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 10
            BusyIndicator {
                visible: root.busy
                running: root.busy
                implicitWidth: 26; implicitHeight: 26
                anchors.verticalCenter: parent.verticalCenter
                Material.accent: root.ink
            }
            Text {
                visible: !root.busy && root.iconName !== ""
                text: MaterialIcons.glyph(root.iconName)
                font.family: MaterialIcons.family
                font.pixelSize: 22
                color: root.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: root.busy ? root.busyLabel : root.label
                color: root.ink
                font.pixelSize: root.fontSize
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
