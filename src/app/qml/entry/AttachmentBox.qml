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
    property color accent: Registers.darta.accent
    // The form's upload step (an AttachmentUpload), or null: while it runs a
    // progress bar and a Cancel show in place of the buttons.
    property var upload: null
    readonly property bool uploading: upload !== null && upload.running
    signal pick()

    implicitHeight: Math.max(56, row.implicitHeight + 16)
    radius: 12
    color: WidgetThemes.palette.slate50
    border.color: WidgetThemes.palette.slate300
    border.width: 1

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 10
        Text {
            visible: root.showIcon
            text: MaterialIcons.glyph("attach_file")
            font.family: MaterialIcons.family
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
                color: WidgetThemes.palette.gray500
            }
            Label {
                id: nameLabel
                objectName: "attachmentName"
                width: parent.width
                text: root.path === "" ? root.emptyText : root.fileName
                textFormat: Text.PlainText
                color: root.path === "" ? WidgetThemes.palette.gray400 : WidgetThemes.palette.gray900
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
            }
            ProgressBar {
                objectName: "uploadProgress"
                visible: root.uploading
                width: parent.width
                from: 0
                to: 1
                value: root.uploading ? root.upload.progress : 0
                Accessible.name: "अपलोड हुँदैछ (Uploading)"
            }
        }
        Button {
            objectName: "cancelUpload"
            visible: root.uploading
            text: "रद्द गर्नुहोस् (Cancel)"
            flat: true
            Accessible.name: text
            onClicked: root.upload.cancel()
        }
        AttachmentViewButton {
            visible: root.path !== "" && !root.uploading
            reference: root.path
            accentColor: root.accent
        }
        ToolButton {
            id: pickButton
            objectName: "pickButton"
            visible: !root.uploading
            text: MaterialIcons.glyph("file_upload")
            font.family: MaterialIcons.family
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
