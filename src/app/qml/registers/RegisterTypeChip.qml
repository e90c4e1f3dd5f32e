import QtQuick
import DartaChalani

// The document type chip of a register's card and table row. A plain text
// (named for screen readers as a label would be): chips are made with every
// row and card.
Rectangle {
    id: chip
    property alias text: label.text
    property color accent
    property real maxWidth: 200
    // The family of the view's labels (see RegisterDataTable.fontFamily).
    property alias fontFamily: label.font.family
    // Implicit, so that a layout (the card's bottom row) sizes it as well.
    implicitWidth: Math.min(label.implicitWidth + 20, maxWidth)
    implicitHeight: 26
    radius: 13
    color: WidgetThemes.alpha(accent, 0.1)
    Text {
        id: label
        width: chip.width
        height: chip.height
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        leftPadding: 10
        rightPadding: 10
        color: chip.accent
        font.pixelSize: 13
        font.bold: true
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
