import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The entry form and a modal dialog by keyboard: Tab moves and never types,
// one-line inputs stay one line and keep the cursor in view, and a modal
// dialog keeps the keyboard until it closes.
Item {
    id: root
    width: 1400
    height: 900

    RecordEntryForm {
        id: form
        width: root.width
        height: root.height
    }
    Item {
        id: host
        anchors.fill: parent
        z: 10
    }

    // A question that can destroy something, with a control behind it.
    property int deletes: 0
    property int keeps: 0
    property int behindPresses: 0
    Button {
        id: behind
        y: 850
        text: "Behind"
        Accessible.name: text
        onClicked: root.behindPresses++
    }
    ModalDialog {
        id: question
        title: "Delete?"
        defaultButton: keepButton
        Row {
            Button { id: keepButton; text: "Keep"; Accessible.name: text; onClicked: { root.keeps++; question.close() } }
            Button { id: deleteButton; text: "Delete"; Accessible.name: text; onClicked: { root.deletes++; question.close() } }
        }
    }

    // The clipboard is filled through an edit that copies.
    TextEdit { id: clipboardSource; visible: false }

    TestCase {
        name: "KeyboardInputs"
        when: windowShown

        function child(name) {
            const item = findChild(form, name)
            verify(item, "no item named " + name)
            return item
        }
        function byLabel(label) {
            let found = null
            ;(function walk(it) {
                if (!found && it.label === label && it.input !== undefined) found = it
                for (let i = 0; i < it.children.length && !found; ++i) walk(it.children[i])
            })(form)
            verify(found, "no input labelled " + label)
            return found
        }
        function copyToClipboard(text) {
            clipboardSource.text = text
            clipboardSource.selectAll()
            clipboardSource.copy()
        }
        function focusedName() {
            const item = root.Window.activeFocusItem
            return item ? (item.Accessible.name || item.objectName) : ""
        }

        function init() {
            AppShell.modalHost = null
            form.controller.clearForm()
            root.deletes = 0
            root.keeps = 0
            root.behindPresses = 0
        }

        function test_tabMovesInReadingOrder() {
            const subject = child("subjectInput")
            subject.input.forceActiveFocus()
            keyClick(Qt.Key_X)
            const order = []
            for (let i = 0; i < 8; ++i) {
                keyClick(Qt.Key_Tab)
                order.push(focusedName())
            }
            compare(order, [form.t.partyPlaceholder, "कागजातको प्रकार", "बुझिलिनेको नाम वा शाखा",
                            form.t.datePlaceholder, "फाइल छान्नुहोस्", "कैफियत (Remarks)",
                            "गोप्य फाइल (Confidential)", form.t.saveLabel])
            // Back the same way, from the remarks (a TextArea) to the subject.
            byLabel("कैफियत (Remarks)").input.forceActiveFocus()
            keyClick(Qt.Key_Y)
            keyClick(Qt.Key_Tab)
            compare(focusedName(), "गोप्य फाइल (Confidential)")
            byLabel("कैफियत (Remarks)").input.forceActiveFocus()
            const back = []
            for (let i = 0; i < 6; ++i) {
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                back.push(focusedName())
            }
            compare(back, ["फाइल छान्नुहोस्", form.t.datePlaceholder, "बुझिलिनेको नाम वा शाखा",
                           "कागजातको प्रकार", form.t.partyPlaceholder, "पत्रको विषय (Subject)"])
            compare(form.controller.subject, "x")
            compare(form.controller.remarks, "y")
        }

        function test_pastedLineBreakBecomesSpace_data() {
            return [
                { tag: "newline", pasted: "line1\nline2", stored: "line1 line2" },
                { tag: "crlf", pasted: "a\r\nb\rc", stored: "a b c" },
                { tag: "trailing", pasted: "end\n", stored: "end " },
            ]
        }
        function test_pastedLineBreakBecomesSpace(data) {
            const subject = child("subjectInput")
            subject.input.forceActiveFocus()
            copyToClipboard(data.pasted)
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(form.controller.subject, data.stored)
            compare(subject.input.cursorPosition, data.stored.length)
            // The remarks keep their lines.
            const remarks = byLabel("कैफियत (Remarks)")
            remarks.input.forceActiveFocus()
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(form.controller.remarks, data.pasted.replace(/\r\n?/g, "\n"))
        }

        function test_clearingKeepsTheBinding() {
            const subject = child("subjectInput"), remarks = byLabel("कैफियत (Remarks)")
            subject.input.forceActiveFocus()
            keyClick(Qt.Key_A)
            remarks.input.forceActiveFocus()
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_D)
            compare(form.controller.remarks, "bcd") // typed in order, the cursor kept
            form.controller.clearForm()
            compare(subject.input.text, "")
            compare(remarks.input.text, "")
            form.controller.subject = "from the controller"
            compare(subject.input.text, "from the controller")
        }

        function test_longSubjectKeepsCursorInView() {
            const subject = child("subjectInput")
            const field = subject.input
            field.forceActiveFocus()
            for (let i = 0; i < 120; ++i)
                keyClick(i % 10 === 9 ? Qt.Key_Space : Qt.Key_M)
            compare(form.controller.subject.length, 120)
            waitForRendering(field)
            const cursorX = field.cursorRectangle.x
            verify(cursorX >= field.leftPadding - 1 && cursorX <= field.width - field.rightPadding + 1,
                   "cursor at " + cursorX + " in a field " + field.width + " wide")
            keyClick(Qt.Key_Home)
            verify(field.cursorRectangle.x <= field.leftPadding + 1)
        }

        function test_dialogHoldsTheKeyboard() {
            const save = child("saveButton"), dialog = child("successDialog")
            const ok = child("successOk")
            child("subjectInput").input.forceActiveFocus()
            form._showSuccessAnimation()
            verify(dialog.opened)
            verify(ok.activeFocus, "the default button has focus on opening")
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                verify(!save.activeFocus)
                verify(ok.activeFocus, "focus went to " + focusedName())
                keyClick(Qt.Key_Space) // presses what has focus: only OK can
                if (!dialog.opened) break
            }
            verify(!form.controller.busy, "a key behind the dialog saved again")
            verify(!dialog.opened)
        }

        function test_enterPressesDefault() {
            form.controller.subject = "kept until OK"
            form._showSuccessAnimation()
            keyClick(Qt.Key_Return)
            verify(!child("successDialog").opened)
            compare(form.controller.subject, "") // OK clears the form
        }

        function test_destructiveQuestionDefaultsToSafe() {
            behind.forceActiveFocus()
            question.open()
            verify(keepButton.activeFocus)
            const seen = []
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab)
                seen.push(focusedName())
            }
            compare(seen, ["Delete", "Keep", "Delete", "Keep"])
            keyClick(Qt.Key_Backtab)
            compare(focusedName(), "Delete")
            keyClick(Qt.Key_Tab)
            // Focus taken behind the dialog in code comes back to the default.
            behind.forceActiveFocus()
            tryVerify(() => keepButton.activeFocus)
            keyClick(Qt.Key_Enter)
            compare(root.keeps, 1)
            compare(root.deletes, 0)
            compare(root.behindPresses, 0)
            verify(!question.opened)
            verify(behind.activeFocus, "focus returns where it was")
            // Enter on a focused other button presses that one.
            question.open()
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            compare(root.deletes, 1)
        }

        function test_mouseDragScrollsTheForm() {
            form.height = 420
            const scroller = child("formScroller")
            tryVerify(() => scroller.contentHeight > scroller.height + 100)
            compare(scroller.contentY, 0)
            // Pressed on the banner's text, dragged up.
            mouseDrag(scroller, 300, 300, 0, -200, Qt.LeftButton, Qt.NoModifier, 20)
            tryVerify(() => scroller.contentY > 50, 2000, "contentY " + scroller.contentY)
            scroller.contentY = 0
            form.height = root.height
        }

        function test_datePickerKeepsItsKeys() {
            const date = child("dateInput"), picker = child("datePicker")
            date.input.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(picker.opened)
            const title = findChild(picker, "pickerFocusedTitle").text
            keyClick(Qt.Key_Tab) // nothing in the picker takes Tab focus
            keyClick(Qt.Key_Right)
            verify(findChild(picker, "pickerFocusedTitle").text !== title)
            keyClick(Qt.Key_Return)
            verify(!picker.opened)
            verify(form.controller.shownDate !== "")
            verify(date.input.activeFocus)
        }
    }
}
