import QtQuick
import QtQuick.Controls
import DartaChalani

// The document type chip of a register's card and table row.
Rectangle {
    id: chip
    property alias text: label.text
    property color accent
    property real maxWidth: 200
    // Implicit, so that a layout (the card's bottom row) sizes it as well.
    implicitWidth: Math.min(label.implicitWidth + 20, maxWidth)
    implicitHeight: 26
    radius: 13
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.1)
    Label {
        textFormat: Text.PlainText
        id: label
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        leftPadding: 10
        rightPadding: 10
        color: chip.accent
        font.pixelSize: 13
        font.bold: true
        elide: Text.ElideRight
    }
}
