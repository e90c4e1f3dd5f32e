import QtQuick
import QtQuick.Controls
import DartaChalani

// A white card with a heading and its inputs one under another.
Rectangle {
    id: card
    default property alias content: column.data
    property string heading: ""
    property color accent: Registers.darta.accent
    property real padding: 20

    implicitHeight: column.implicitHeight + 2 * padding
    radius: 18
    color: WidgetThemes.palette.white
    border.color: WidgetThemes.palette.slate200

    Column {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 16
        Row {
            visible: card.heading !== ""
            spacing: 10
            Rectangle { width: 4; height: 22; radius: 2; color: card.accent }
            Label {
                text: card.heading
                font.pixelSize: 18
                font.bold: true
                color: WidgetThemes.palette.slate900
            }
        }
    }
}
