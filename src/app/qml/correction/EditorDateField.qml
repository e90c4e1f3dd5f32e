import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The editors' date: the text input, which reads the BS day in Devanagari
// digits (the record's value as it holds it when that is no date) and takes
// a typed BS day, the Gregorian value the save sends as its hint under it,
// and a button beside it that opens the BS date picker.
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

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            FormInput {
                id: dateInput
                objectName: "editorDateInput"
                Layout.fillWidth: true
                floatingLabel: true
                label: root.label
                icon: "calendar_today"
                accent: root.accent
                text: root.controller.dateFieldText
                onTextChanged: if (text !== root.controller.dateFieldText) root.controller.dateFieldText = text
                error: root.controller.dateError
            }
            Label {
                objectName: "editorDateHint"
                Layout.fillWidth: true
                leftPadding: 12
                visible: text.length > 0
                text: root.controller.dateHint
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: WidgetThemes.palette.slate600
            }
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
