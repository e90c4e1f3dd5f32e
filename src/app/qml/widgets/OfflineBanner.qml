import QtQuick
import QtQuick.Controls
import DartaChalani

// The strip under the dashboard header while the server cannot be reached:
// the pages show the register copy, as of the time the strip names. Its
// height is 0 when the server answers.
Rectangle {
    id: banner
    objectName: "offlineBanner"
    readonly property string text: AppServices.lists.offlineText
    visible: text !== ""
    height: visible ? label.implicitHeight + 16 : 0
    color: "#FFF3CD"
    Accessible.role: Accessible.AlertMessage
    Accessible.name: banner.text

    Label {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        elide: Text.ElideRight
        text: banner.text
        textFormat: Text.PlainText
        color: "#5C4400"
        font.pixelSize: 14
    }
}
