import QtQuick
import QtQuick.Controls
import DartaChalani

// A wide gradient button (orange to a lighter orange) with an orange shadow.
// Without an action it is disabled.
Item {
    id: root
    property string label: ""
    // Run on press; null disables the button.
    property var action: null
    readonly property bool actionable: typeof action === "function"

    implicitWidth: 280
    implicitHeight: 54
    enabled: actionable
    opacity: enabled ? 1.0 : 0.5

    BoxShadow {
        target: box
        radius: 16
        color: WidgetThemes.alpha(WidgetThemes.lightTheme.secondary, 0.35)
        blur: 16
        spread: 1
        offsetY: 6
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 16
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: WidgetThemes.lightTheme.secondary }
            GradientStop { position: 1.0; color: WidgetThemes.palette.coral }
        }
    }

    Button {
        id: button
        objectName: "customButton"
        anchors.fill: parent
        enabled: root.actionable
        flat: true
        text: root.label
        padding: 0
        topInset: 0
        bottomInset: 0
        leftInset: 0
        rightInset: 0
        Accessible.name: root.label
        background: Rectangle {
            radius: 16
            color: button.pressed ? WidgetThemes.alpha(WidgetThemes.palette.white, 0.18)
                                  : (button.hovered ? WidgetThemes.alpha(WidgetThemes.palette.white, 0.08) : "transparent")
        }
        contentItem: Text {
            text: button.text
            color: WidgetThemes.palette.white
            font.bold: true
            font.pixelSize: 16
            font.letterSpacing: 1.1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        // Space presses it as any button; Enter and Return do too, so that a
        // form can be finished from the keyboard.
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        // A function the button's owner passes in (a var property).
        onClicked: if (root.actionable) root.action() // qmllint disable type
    }

    // Where the keyboard is: the gradient hides the control's own focus mark.
    Rectangle {
        objectName: "customButtonFocus"
        anchors.fill: parent
        anchors.margins: -3
        radius: 19
        color: "transparent"
        border.width: 2
        border.color: WidgetThemes.lightTheme.primary
        visible: button.activeFocus
    }
}
