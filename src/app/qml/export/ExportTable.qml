pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import DartaChalani

// The eleven-column table of the export page: bold headers, the number in
// bold, subject and remarks wrapped to at most four lines. Scrolls both ways.
Item {
    id: root
    property var controller
    property color accent
    // Logical widths of the columns; subject and remarks as the page asks.
    readonly property var widths: [120, 220, 120, 180, 180, 170, 140, 140, 110, 120, 120]

    HorizontalHeaderView {
        id: header
        anchors.left: table.left
        anchors.right: parent.right
        anchors.top: parent.top
        syncView: table
        clip: true
        delegate: Rectangle {
            required property string display
            implicitHeight: 44
            color: WidgetThemes.palette.slate100
            Label {
                anchors.fill: parent
                anchors.margins: 8
                text: parent.display
                textFormat: Text.PlainText
                font.bold: true
                color: root.accent
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }

    TableView {
        id: table
        objectName: "exportTable"
        anchors.fill: parent
        anchors.topMargin: header.height
        model: root.controller.table
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        columnWidthProvider: (column) => root.widths[column]
        ScrollBar.horizontal: ScrollBar {}
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            required property string display
            required property int row
            required property int column
            readonly property bool wraps: column === 1 || column === 4
            implicitHeight: Math.max(40, cell.implicitHeight + 16)
            color: row % 2 === 0 ? WidgetThemes.palette.white : WidgetThemes.palette.slate50
            Label {
                id: cell
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 8
                text: parent.display
                textFormat: Text.PlainText
                font.bold: parent.column === 0
                font.pixelSize: 13
                color: WidgetThemes.palette.slate800
                wrapMode: parent.wraps ? Text.Wrap : Text.NoWrap
                maximumLineCount: parent.wraps ? 4 : 1
                elide: Text.ElideRight
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: WidgetThemes.palette.slate75
            }
        }
    }
}
