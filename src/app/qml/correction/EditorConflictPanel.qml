import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// Shown in an editor whose save met a record that another clerk changed
// since it was loaded: what changed, and the clerk's choice of keeping their
// own inputs (saved over the other change) or taking the other clerk's record.
Rectangle {
    id: panel
    objectName: "conflictPanel"
    required property RecordEditorController controller
    visible: controller.conflictRows.length > 0
    implicitHeight: visible ? column.implicitHeight + 24 : 0
    radius: 12
    color: "#FFF3CD"
    border.color: "#E0C36A"
    Accessible.role: Accessible.Grouping
    Accessible.name: title.text

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6

        Label {
            id: title
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: panel.controller.conflictTitleText
            textFormat: Text.PlainText
            font.bold: true
            color: "#5C4400"
        }
        Repeater {
            model: panel.controller.conflictRows
            delegate: Label {
                required property var modelData
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: modelData.label + ": " + modelData.theirs + "  (तपाईंको (yours): " + modelData.mine + ")"
                textFormat: Text.PlainText
                color: "#5C4400"
                Accessible.name: text
            }
        }
        RowLayout {
            spacing: 12
            Button {
                objectName: "conflictKeepMine"
                text: "मेरो राख्नुहोस् (Keep mine)"
                Accessible.name: text
                onClicked: panel.controller.keepMine()
            }
            Button {
                objectName: "conflictTakeTheirs"
                text: "उहाँको लिनुहोस् (Take theirs)"
                Accessible.name: text
                onClicked: panel.controller.takeTheirs()
            }
        }
    }
}
