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
        SecondUpdateDartaPage { anchors.fill: parent }
    }
    Component {
        id: chalaniEditor
        SecondUpdateChalaniPage { anchors.fill: parent }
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
            const bs = child(page, "editorDateBs")
            const picker = child(page, "editorDatePicker")
            compare(input.text, "2024-08-28T00:00:00.000Z")
            compare(bs.text, "२०८१-०५-१२")

            // The picker opens on the field's BS day; Enter takes the day under the cursor.
            mouseClick(child(page, "editorDatePick"))
            verify(picker.opened)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            verify(!picker.opened)
            compare(input.text, "2024-08-29")
            compare(ctl.date, "2024-08-29")
            compare(bs.text, "२०८१-०५-१३")

            // BS digits typed by hand: the field says so and nothing is sent.
            input.input.selectAll()
            input.input.remove(0, input.input.length)
            input.input.insert(0, "२०८२-०१-०५")
            compare(ctl.date, "२०८२-०१-०५")
            ctl._save()
            compare(ctl.dateError, row.message)
            verify(!ctl.saving)
            compare(input.error, ctl.dateError)
            compare(input.text, "२०८२-०१-०५")
            compare(bs.text, "")
        }
    }
}
