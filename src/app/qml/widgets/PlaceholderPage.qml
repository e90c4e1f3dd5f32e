import QtQuick
import QtQuick.Controls
import DartaChalani

// Stands in for a page that is not part of this build yet.
Rectangle {
    property string title: ""
    color: WidgetThemes.lightTheme.scaffoldBackground
    Label {
        anchors.centerIn: parent
        text: parent.title
        font.pixelSize: 22
        color: WidgetThemes.lightTheme.bodyMediumText
    }
}
