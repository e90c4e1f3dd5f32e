import QtQuick
import QtQuick.Controls
import DartaChalani

// One row of the register table; the texts come formatted from RegisterModel.
Item {
    id: row
    required property int index
    required property string number
    required property string subject
    required property string receiver
    required property string date
    required property string documentType
    required property string financialYear
    required property string attachment
    required property bool hasAttachment
    required property string remarks
    property Item table
    property color accent

    height: 60

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: "#F0E6E4"
    }

    Row {
        anchors.fill: parent

        Item {
            width: row.table.columnWidth(0); height: row.height
            Rectangle {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(numberText.implicitWidth + 20, parent.width - 24)
                height: 28
                radius: 8
                color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.1)
                Label {
                    textFormat: Text.PlainText
                    id: numberText
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: row.number
                    color: row.accent
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
        }
        CellText {
            width: row.table.columnWidth(1)
            text: row.subject
            font.bold: true
        }
        CellText {
            width: row.table.columnWidth(2)
            text: row.receiver
        }
        CellText {
            width: row.table.columnWidth(3)
            text: row.date
            maximumLineCount: 1
        }
        Item {
            width: row.table.columnWidth(4); height: row.height
            RegisterTypeChip {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                maxWidth: parent.width - 24
                text: row.documentType
                accent: row.accent
            }
        }
        CellText {
            width: row.table.columnWidth(5)
            text: row.financialYear
            maximumLineCount: 1
        }
        Item {
            width: row.table.columnWidth(6); height: row.height
            // Every row has its button, shown only with an attachment: rows
            // are reused as the table scrolls, and a button made and dropped
            // for each row that comes into view would cost more than a frame.
            AttachmentViewButton {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: row.hasAttachment
                reference: row.attachment
                accentColor: row.accent
            }
            Label {
                textFormat: Text.PlainText
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.hasAttachment
                text: "फाइल छैन"
                color: "#9E9E9E"
            }
        }
        CellText {
            width: row.table.columnWidth(7)
            text: row.remarks
            color: "#757575"
        }
    }

    component CellText: Label {

        textFormat: Text.PlainText
        height: row.height
        leftPadding: 16
        rightPadding: 8
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 14
        color: WidgetThemes.lightTheme.bodyText
    }
}
