import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The editors' date: the record's own value shown as it is with its BS day,
// the picker beside it writing the Gregorian day, and a typed value that is
// not a Gregorian day refused in the field.
Item {
    id: root
    width: 1400
    height: 900

    Component {
        id: dartaEditor
        DartaRecordEditorPage { anchors.fill: parent }
    }
    Component {
        id: chalaniEditor
        ChalaniRecordEditorPage { anchors.fill: parent }
    }

    TestCase {
        name: "RecordEditorDate"
        when: windowShown

        function child(item, name) {
            const found = findChild(item, name)
            verify(found, "no item named " + name)
            return found
        }

        function test_date_data() {
            return [{ tag: "darta", component: dartaEditor, message: "दर्ता मिति छान्नुहोस्" },
                    { tag: "chalani", component: chalaniEditor, message: "चलानी मिति छान्नुहोस्" }]
        }
        function test_date(row) {
            const page = createTemporaryObject(row.component, root, {
                recordJson: '{"id":5,"documentDate":"2024-08-28T00:00:00.000Z",'
                            + '"receiverInfo":"Office","subject":"S"}'
            })
            waitForRendering(page)
            const ctl = page.controller
            const input = child(page, "editorDateInput")
            const hint = child(page, "editorDateHint")
            const picker = child(page, "editorDatePicker")
            // The field reads the BS day; its hint the Gregorian value sent.
            compare(input.text, "२०८१-०५-१२")
            compare(hint.text, "पठाइने ईस्वी मिति (AD): 2024-08-28T00:00:00.000Z")

            // The picker opens on the field's BS day; Enter takes the day under the cursor.
            mouseClick(child(page, "editorDatePick"))
            verify(picker.opened)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            verify(!picker.opened)
            compare(input.text, "२०८१-०५-१३")
            compare(ctl.date, "2024-08-29")
            compare(hint.text, "पठाइने ईस्वी मिति (AD): 2024-08-29")

            // A BS day typed by hand, in either digit script, is its Gregorian day.
            input.input.selectAll()
            input.input.remove(0, input.input.length)
            input.input.insert(0, "२०८२-०१-०५")
            compare(ctl.date, "2025-04-18")
            compare(input.text, "२०८२-०१-०५")
            compare(hint.text, "पठाइने ईस्वी मिति (AD): 2025-04-18")
            input.input.remove(0, input.input.length)
            input.input.insert(0, "2082-01-06")
            compare(ctl.date, "2025-04-19")
            compare(input.text, "२०८२-०१-०६")

            // A day the calendar lacks: the field says so and nothing is sent.
            input.input.remove(0, input.input.length)
            input.input.insert(0, "२०८२-१३-०५")
            compare(ctl.date, "२०८२-१३-०५")
            ctl.save()
            compare(ctl.dateError, row.message)
            verify(!ctl.saving)
            compare(input.error, ctl.dateError)
            compare(input.text, "२०८२-१३-०५")
            compare(hint.text, "")
        }
    }
}
