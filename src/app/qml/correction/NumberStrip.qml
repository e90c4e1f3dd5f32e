import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The editor's strip with the record's number.
Rectangle {
    id: root
    property string icon: "tag"
    property string text: ""
    property color accent: Registers.darta.accent
    implicitHeight: 52
    radius: 14
    color: WidgetThemes.alpha(accent, 0.08)
    border.color: WidgetThemes.alpha(accent, 0.25)
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 10
        Text {
            text: MaterialIcons.glyph(root.icon)
            font.family: MaterialIcons.family
            font.pixelSize: 22
            color: root.accent
            Accessible.ignored: true
        }
        Label {
            objectName: "numberStrip"
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            color: root.accent
            elide: Text.ElideRight
        }
    }
}
