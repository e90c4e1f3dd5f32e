import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// One row: the picked file's name (or the empty text in grey), a view button
// when a file is held, and the pick button. A file can only be replaced.
Rectangle {
    id: root
    property string path: ""
    property string fileName: ""
    property string emptyText: "फाइल छानिएको छैन"
    property string label: ""          // shown above the name when set
    property bool showIcon: true       // the paper clip at the left
    property string pickTooltip: ""    // empty: no tooltip
    property bool pickEnabled: true
    property color accent: WidgetThemes.lightTheme.darta
    signal pick()

    implicitHeight: Math.max(56, row.implicitHeight + 16)
    radius: 12
    color: "#F8FAFC"
    border.color: "#CBD5E1"
    border.width: 1

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 10
        Text {
            visible: root.showIcon
            text: RecordFormIcons.glyph("attach_file")
            font.family: RecordFormIcons.family
            font.pixelSize: 22
            color: root.accent
            Accessible.ignored: true
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Label {
                visible: root.label !== ""
                text: root.label
                font.pixelSize: 12
                color: "#6B7280"
            }
            Label {
                objectName: "attachmentName"
                width: parent.width
                text: root.path === "" ? root.emptyText : root.fileName
                textFormat: Text.PlainText
                color: root.path === "" ? "#9CA3AF" : "#111827"
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
            }
        }
        AttachmentViewButton {
            visible: root.path !== ""
            reference: root.path
            accentColor: root.accent
        }
        ToolButton {
            id: pickButton
            objectName: "pickButton"
            text: RecordFormIcons.glyph("file_upload")
            font.family: RecordFormIcons.family
            font.pixelSize: 24
            enabled: root.pickEnabled
            palette.buttonText: root.accent
            Accessible.name: root.pickTooltip !== "" ? root.pickTooltip : "फाइल छान्नुहोस्"
            ToolTip.visible: root.pickTooltip !== "" && hovered
            ToolTip.text: root.pickTooltip
            onClicked: root.pick()
        }
    }
}
