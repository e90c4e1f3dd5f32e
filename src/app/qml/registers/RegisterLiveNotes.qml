import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DartaChalani

// Over the top of a register view's rows: a quiet "Updating…" while the
// changes since the copy are on their way, and the chip that takes the clerk
// to records that arrived above the rows being read.
Item {
    id: notes
    required property RegisterViewController controller
    implicitHeight: chip.visible ? chip.implicitHeight : updatingLabel.implicitHeight

    Label {
        id: updatingLabel
        objectName: "updatingNote"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        visible: notes.controller.updating
        text: "अद्यावधिक गर्दै… (Updating…)"
        textFormat: Text.PlainText
        color: WidgetThemes.lightTheme.bodyMediumText
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Button {
        id: chip
        objectName: "newRecordsChip"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 56
        visible: notes.controller.newRecordsText !== ""
        text: notes.controller.newRecordsText
        font.capitalization: Font.MixedCase
        font.pixelSize: 14
        font.bold: true
        Material.background: notes.controller.colour
        Material.foreground: WidgetThemes.palette.white
        Accessible.name: text
        onClicked: notes.controller.showNewRecords()
    }
}
