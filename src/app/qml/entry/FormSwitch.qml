import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The confidentiality switch: a padlock, a title, an optional subtitle.
Rectangle {
    id: root
    property string title: ""
    property string subtitle: ""
    property color accent: Registers.darta.accent
    property alias checked: sw.checked
    signal toggled(bool on)

    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: WidgetThemes.palette.slate50
    border.color: WidgetThemes.palette.slate300

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 12
        Text {
            text: MaterialIcons.glyph("lock")
            font.family: MaterialIcons.family
            font.pixelSize: 22
            color: root.enabled ? root.accent : WidgetThemes.palette.gray400
            Accessible.ignored: true
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Label { width: parent.width; text: root.title; font.pixelSize: 15; font.bold: true; color: WidgetThemes.palette.gray900; elide: Text.ElideRight }
            Label {
                visible: root.subtitle !== ""
                width: parent.width
                text: root.subtitle
                font.pixelSize: 12
                color: WidgetThemes.palette.gray500
                wrapMode: Text.Wrap
            }
        }
        Switch {
            id: sw
            Material.accent: root.accent
            Accessible.name: root.title
            onToggled: root.toggled(checked)
        }
    }
}
