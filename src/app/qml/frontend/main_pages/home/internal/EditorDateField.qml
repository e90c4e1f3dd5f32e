import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The editors' date: the text input (the record's value as it holds it),
// a button beside it that opens the BS date picker, which writes the
// Gregorian day in ASCII digits into the input, and the BS day of the
// input's text under the button.
Item {
    id: root
    property RecordEditorController controller
    property string label: ""
    property color accent: Registers.darta.accent
    readonly property alias input: dateInput
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 6

        FormInput {
            id: dateInput
            objectName: "editorDateInput"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            floatingLabel: true
            label: root.label
            icon: "calendar_today"
            accent: root.accent
            text: root.controller.date
            onTextChanged: if (text !== root.controller.date) root.controller.date = text
            error: root.controller.dateError
        }

        Column {
            Layout.alignment: Qt.AlignTop
            spacing: 0
            ToolButton {
                id: pickButton
                objectName: "editorDatePick"
                anchors.horizontalCenter: parent.horizontalCenter
                height: 52
                text: MaterialIcons.glyph("event")
                font.family: MaterialIcons.family
                font.pixelSize: 24
                Accessible.name: "मिति छान्नुहोस्"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: Accessible.name
                palette.buttonText: root.accent
                onClicked: picker.openPicker(root.controller.dateBsText, "2070-01-01", "2099-01-01")
            }
            Label {
                objectName: "editorDateBs"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.controller.dateBsText
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: WidgetThemes.palette.slate600
            }
        }

    }

    BsDatePicker {
        id: picker
        objectName: "editorDatePicker"
        accentColor: root.accent
        onPicked: (date) => root.controller.setPickedDate(date.year, date.month, date.day)
        onClosed: dateInput.input.forceActiveFocus()
    }
}
