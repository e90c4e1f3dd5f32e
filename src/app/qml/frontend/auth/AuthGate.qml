import QtQuick
import QtQuick.Controls
import DartaChalani

// First screen. Until a stored session is looked up it shows the login screen.
Item {
    Label {
        visible: AppServices.serverError !== ""
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 16
        z: 10
        text: AppServices.serverError
        color: WidgetThemes.lightTheme.error
        wrapMode: Text.Wrap
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
    }
    LoginPage { anchors.fill: parent }
}
