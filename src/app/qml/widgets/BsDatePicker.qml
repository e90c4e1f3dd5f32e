pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The BS date picker: a month grid in the Bikram Sambat calendar (Nepali
// month names, weeks from Sunday, Devanagari digits), moved by month and by
// year, today ringed, days outside [firstDate, lastDate] disabled.
// Keyboard: arrows move the day, Page Up/Down the month (with Shift the
// year), Enter picks, Escape cancels.
// `openPicker(initial, first, last)`; ends with `picked(date)` (date:
// {year, month, day, text, gregorian}) or `cancelled()`.
ModalDialog {
    id: picker
    property color accentColor: Registers.darta.accent
    signal picked(var date)
    signal cancelled()

    title: "मिति छान्नुहोस्"
    cardWidth: 380
    closeOnOutsideClick: true
    property bool _done: false

    function openPicker(initial, first, last) {
        if (first) ctl.firstDate = first
        if (last) ctl.lastDate = last
        ctl.start(initial || "")
        _done = false
        open()
    }
    function accept() {
        // The cells are a list: a JavaScript array here, which qmllint 6.4 does not know.
        const cell = ctl.cells.find(c => c.focused) // qmllint disable type
        if (!cell || !cell.enabled)
            return
        _done = true
        const date = ctl.focusedDate()
        close()
        picked(date)
    }
    onClosed: if (!_done) cancelled()

    BsDatePickerController { id: ctl }

    Keys.onPressed: (event) => {
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        switch (event.key) {
        case Qt.Key_Left: ctl.moveFocus(-1); break
        case Qt.Key_Right: ctl.moveFocus(1); break
        case Qt.Key_Up: ctl.moveFocus(-7); break
        case Qt.Key_Down: ctl.moveFocus(7); break
        case Qt.Key_PageUp: shift ? ctl.showPreviousYear() : ctl.showPreviousMonth(); break
        case Qt.Key_PageDown: shift ? ctl.showNextYear() : ctl.showNextMonth(); break
        case Qt.Key_Return:
        case Qt.Key_Enter: picker.accept(); break
        default: return
        }
        event.accepted = true
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 84
            color: picker.accentColor
            radius: picker.radius
            Rectangle { // square lower corners
                anchors.bottom: parent.bottom; width: parent.width; height: picker.radius
                color: parent.color
            }
            Column {
                anchors.left: parent.left; anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Label { text: picker.title; color: WidgetThemes.palette.whiteA80; font.pixelSize: 13 }
                Label {
                    objectName: "pickerFocusedTitle"
                    text: ctl.focusedTitle; color: WidgetThemes.palette.white
                    font.pixelSize: 20; font.bold: true
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 0
            component NavButton: ToolButton {
                property string navGlyph: ""
                font.family: MaterialIcons.family
                font.pixelSize: 22
                text: navGlyph
                focusPolicy: Qt.NoFocus
            }
            NavButton {
                navGlyph: "\ueac3" // keyboard_double_arrow_left
                Accessible.name: "Previous year"
                enabled: ctl.canGoPreviousYear
                onClicked: ctl.showPreviousYear()
            }
            NavButton {
                navGlyph: "\ue5cb" // chevron_left
                Accessible.name: "Previous month"
                enabled: ctl.canGoPreviousMonth
                onClicked: ctl.showPreviousMonth()
            }
            Label {
                objectName: "pickerMonthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: ctl.monthTitle
                font.pixelSize: 17
                font.bold: true
                color: WidgetThemes.palette.gray800
            }
            NavButton {
                navGlyph: "\ue5cc" // chevron_right
                Accessible.name: "Next month"
                enabled: ctl.canGoNextMonth
                onClicked: ctl.showNextMonth()
            }
            NavButton {
                navGlyph: "\ueac9" // keyboard_double_arrow_right
                Accessible.name: "Next year"
                enabled: ctl.canGoNextYear
                onClicked: ctl.showNextYear()
            }
        }

        GridLayout {
            id: grid
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            columns: 7
            rowSpacing: 2
            columnSpacing: 2
            Repeater {
                model: ctl.weekdayHeads
                Label {
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font.pixelSize: 12
                    color: index === 6 ? WidgetThemes.palette.red600 : WidgetThemes.palette.gray500
                }
            }
            Repeater {
                model: ctl.cells
                AbstractButton {
                    id: cell
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 40
                    visible: true
                    enabled: modelData.day > 0 && modelData.enabled
                    focusPolicy: Qt.NoFocus
                    Accessible.name: modelData.text
                    Accessible.role: Accessible.Button
                    Accessible.selected: modelData.focused
                    onClicked: ctl.focusDay(modelData.day)
                    onDoubleClicked: { ctl.focusDay(modelData.day); picker.accept() }
                    background: Rectangle {
                        anchors.centerIn: parent
                        width: Math.min(parent.width, parent.height)
                        height: width
                        radius: width / 2
                        visible: cell.modelData.day > 0
                        color: cell.modelData.focused ? picker.accentColor
                               : (cell.hovered && cell.enabled ? WidgetThemes.palette.gray100 : "transparent")
                        border.width: cell.modelData.today && !cell.modelData.focused ? 1.5 : 0
                        border.color: picker.accentColor
                    }
                    contentItem: Label {
                        text: cell.modelData.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 15
                        font.bold: cell.modelData.today || cell.modelData.focused
                        color: cell.modelData.focused ? WidgetThemes.palette.white
                               : !cell.enabled ? WidgetThemes.palette.gray300
                               : (cell.index % 7 === 6 ? WidgetThemes.palette.red600 : WidgetThemes.palette.gray900)
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.margins: 12
            spacing: 8
            Button {
                text: "रद्द गर्नुहोस् (Cancel)"
                font.capitalization: Font.MixedCase
                flat: true
                focusPolicy: Qt.NoFocus
                Accessible.name: text
                onClicked: picker.close()
            }
            Button {
                text: "ठीक छ (OK)"
                font.capitalization: Font.MixedCase
                flat: true
                focusPolicy: Qt.NoFocus
                Accessible.name: text
                font.bold: true
                palette.buttonText: picker.accentColor
                onClicked: picker.accept()
            }
        }
    }
}
