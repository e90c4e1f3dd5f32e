import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The editor's strip with the record's number.
Rectangle {
    id: root
    property string icon: "tag"
    property string text: ""
    property color accent: WidgetThemes.lightTheme.darta
    implicitHeight: 52
    radius: 14
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.08)
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.25)
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 10
        Text {
            text: RecordFormIcons.glyph(root.icon)
            font.family: RecordFormIcons.family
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
