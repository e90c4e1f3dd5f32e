import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The entry form's layout breakpoint, its busy state, and the date input
// that only the picker can fill.
Item {
    id: root
    width: 1400
    height: 900

    RecordEntryForm {
        id: form
        width: root.width
        height: root.height
    }

    TestCase {
        name: "RecordEntryForm"
        when: windowShown

        function child(name) {
            const item = findChild(form, name)
            verify(item, "no item named " + name)
            return item
        }

        // The width the two cards get when the page is `w` wide.
        function setCardsWidth(w) {
            const cards = child("cardsArea")
            form.width = w + (form.width - cards.width)
            tryCompare(cards, "width", w)
        }

        function test_breakpoint() {
            const first = child("firstCard"), second = child("secondCard")
            setCardsWidth(850)
            verify(!form.sideBySide)
            waitForRendering(form)
            verify(second.y >= first.y + first.height)
            compare(second.x, first.x)
            setCardsWidth(851)
            verify(form.sideBySide)
            waitForRendering(form)
            compare(second.y, first.y)
            verify(second.x > first.x)
            fuzzyCompare(second.width, first.width, 1)
            form.width = root.width
        }

        function test_dateInputOnlyThroughPicker() {
            const ctl = form.controller
            ctl.clearForm()
            const date = child("dateInput"), picker = child("datePicker")
            mouseClick(date)
            verify(picker.opened)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_5)
            keyClick(Qt.Key_Escape)
            verify(!picker.opened)
            compare(date.text, "")
            compare(ctl.gregorianDate, "")
            // The field itself refuses typing.
            date.input.forceActiveFocus()
            keyClick(Qt.Key_B)
            compare(date.text, "")
            // Enter on the picker takes the day under the cursor (today).
            mouseClick(date)
            verify(picker.opened)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Return)
            verify(!picker.opened)
            verify(date.text !== "")
            compare(date.text, ctl.shownDate)
            verify(/^\d{4}-\d\d-\d\d$/.test(ctl.gregorianDate))
            // Cancelling a later pick keeps both.
            const shown = ctl.shownDate, gregorian = ctl.gregorianDate
            mouseClick(date)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Escape)
            compare(ctl.shownDate, shown)
            compare(ctl.gregorianDate, gregorian)
        }

        function test_emptySaveShowsThreeMessages() {
            const ctl = form.controller
            ctl.clearForm()
            mouseClick(child("saveButton"))
            verify(!ctl.busy)
            verify(ctl.subjectError !== "")
            verify(ctl.receiverInfoError !== "")
            verify(ctl.dateError !== "")
        }

        function test_busyState() {
            const ctl = form.controller
            ctl.clearForm()
            ctl.subject = "s"
            ctl.receiverInfo = "p"
            ctl.setPickedDate(2082, 1, 5)
            const save = child("saveButton")
            mouseClick(save)
            // Busy until the request (to a closed port) fails.
            verify(ctl.busy)
            verify(!save.enabled)
            compare(save.Accessible.name, "सुरक्षित गर्दैछ...")
            verify(!child("pickButton").enabled)
            verify(!child("confidentialSwitch").enabled)
            verify(child("subjectInput").enabled)
            verify(child("typeInput").enabled)
            verify(child("dateInput").enabled)
            // The date can still be picked while busy.
            mouseClick(child("dateInput"))
            verify(child("datePicker").opened)
            keyClick(Qt.Key_Escape)
            tryCompare(ctl, "busy", false, 10000)
            verify(save.enabled)
            verify(child("pickButton").enabled)
            compare(ctl.subject, "s") // a failed save keeps the inputs
        }
    }
}
