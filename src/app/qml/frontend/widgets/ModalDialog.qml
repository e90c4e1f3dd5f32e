import QtQuick
import QtQuick.Controls
import DartaChalani

// A modal dialog drawn inside the zoom wrapper, so it scales with the rest of
// the window: a dimmed backdrop that eats clicks, the content card centred.
// Escape, and a click outside when `closeOnOutsideClick`, close it.
Item {
    id: dialog
    default property alias content: card.data
    property bool opened: false
    property bool closeOnOutsideClick: true
    property bool closeOnEscape: true
    property real radius: 20
    property real cardWidth: 420
    property real cardHeight: card.childrenRect.height
    property string title: ""
    signal closed()

    visible: opened
    z: 1000
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    function open() {
        if (AppShell.modalHost && parent !== AppShell.modalHost)
            parent = AppShell.modalHost
        opened = true
        forceActiveFocus()
    }
    function close() {
        if (!opened)
            return
        opened = false
        closed()
    }

    anchors.fill: parent
    Keys.onEscapePressed: if (closeOnEscape) dialog.close()

    Rectangle {
        anchors.fill: parent
        color: WidgetThemes.palette.blackA50
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
            onClicked: if (dialog.closeOnOutsideClick) dialog.close()
        }
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(dialog.cardWidth, dialog.width - 32)
        height: dialog.cardHeight
        radius: dialog.radius
        color: WidgetThemes.palette.white
        MouseArea { anchors.fill: parent } // clicks on the card stay in the card
    }
}
