import QtQuick
import QtQuick.Controls
import DartaChalani

// A transient notice (snackbar) at the bottom of the window: green for
// success, red for failure.
Item {
    id: bar
    anchors.fill: parent
    property string text: ""
    property bool success: true

    function show(message, ok, durationMs) {
        bar.text = message
        bar.success = ok
        hideTimer.interval = durationMs
        hideTimer.restart()
        box.visible = true
    }

    Timer { id: hideTimer; onTriggered: box.visible = false }

    Rectangle {
        id: box
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 48, Math.max(320, label.implicitWidth + 48))
        height: label.implicitHeight + 28
        radius: 10
        color: bar.success ? WidgetThemes.palette.noticeSuccess : WidgetThemes.palette.noticeFailure
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.text
        Label {
            id: label
            anchors.centerIn: parent
            width: parent.width - 32
            wrapMode: Text.Wrap
            text: bar.text
            textFormat: Text.PlainText
            color: WidgetThemes.palette.white
            font.pixelSize: 15
        }
    }
}
