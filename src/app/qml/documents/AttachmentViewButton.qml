import QtQuick
import QtQuick.Controls
import DartaChalani

// "View" for an attachment reference: opens the attachment viewer above the
// current screen. Disabled when the reference is blank. The reference is
// passed on as given.
AbstractButton {
    id: button
    property string reference: ""
    property color accentColor: Registers.darta.accent

    AttachmentViewerController {
        id: rules
        reference: button.reference
    }

    enabled: rules.viewable
    text: "हेर्नुहोस्"
    Accessible.name: text
    Accessible.role: Accessible.Button
    padding: 8
    opacity: enabled ? 1 : 0.4
    hoverEnabled: true

    contentItem: Row {
        spacing: 6
        MaterialIcon { name: "visibility"; size: 20; color: button.accentColor }
        Label {
            textFormat: Text.PlainText
            text: button.text
            color: button.accentColor
            font.bold: true
            font.pixelSize: 14
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        radius: 10
        color: button.accentColor
        opacity: button.down ? 0.16 : (button.hovered ? 0.08 : 0)
    }

    onClicked: {
        if (AppShell.stack)
            AppShell.stack.push(Qt.resolvedUrl("AttachmentViewerPage.qml"), { reference: button.reference })
    }
}
