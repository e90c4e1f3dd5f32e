import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// One record of the Word model page's list: its position, title and date and
// type line, and the generate button. Tapping the row also generates.
ItemDelegate {
    id: row
    required property int index
    required property int position
    required property string title
    required property string detail
    property var controller
    property color kindColour
    property color tint
    readonly property bool selected: controller.selectedIndex === index

    enabled: !controller.creating
    implicitHeight: 68
    Accessible.name: title
    onClicked: controller.createModel(index)

    background: Rectangle {
        color: row.selected ? row.tint : (row.hovered ? WidgetThemes.palette.slate50 : "transparent")
        radius: 10
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: WidgetThemes.palette.slate75
        }
    }
    // An id inside makes the content at once rather than deferred; the control's size reads it.
    contentItem: RowLayout { // qmllint disable deferred-property-id
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 18
            color: row.kindColour
            Label {
                anchors.centerIn: parent
                text: row.position
                textFormat: Text.PlainText
                color: WidgetThemes.palette.white
                font.bold: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.bold: row.selected
                color: WidgetThemes.lightTheme.titleText
            }
            Label {
                Layout.fillWidth: true
                text: row.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: WidgetThemes.palette.slate500
            }
        }
        ToolButton {
            id: generate
            enabled: !row.controller.creating
            Accessible.name: "मोडल बनाउनुहोस्"
            Accessible.description: row.title
            ToolTip.visible: hovered
            ToolTip.text: "मोडल बनाउनुहोस्"
            contentItem: MaterialIcon { name: "auto_awesome"; size: 22; color: row.kindColour }
            onClicked: row.controller.createModel(row.index)
        }
    }
}
