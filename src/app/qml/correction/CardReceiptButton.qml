import QtQuick
import QtQuick.Controls
import DartaChalani

// "रसिद छाप्नुहोस् (Print receipt)" on a Darta card of the update chooser:
// the receipt of that card's record, through the chooser's one printer
// (busy while any receipt is being written).
AbstractButton {
    id: button
    property PrintController printer
    property color accentColor: Registers.darta.accent

    text: "रसिद छाप्नुहोस् (Print receipt)"
    enabled: printer && !printer.busy
    Accessible.name: text
    Accessible.role: Accessible.Button
    padding: 8
    opacity: enabled ? 1 : 0.4
    hoverEnabled: true

    contentItem: Row {
        spacing: 6
        MaterialIcon { name: "receipt"; size: 20; color: button.accentColor }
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
}
