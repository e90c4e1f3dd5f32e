import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The profile page as the dashboard makes it: hidden, at its full size, with
// the user record arriving later. Each value shows whole once the page is
// shown with room for it.
Item {
    id: root
    width: 1200
    height: 900

    Item {
        id: host
        anchors.fill: parent
        visible: false
    }

    Component {
        id: pageComponent
        ProfilePage { anchors.fill: parent }
    }
    Component {
        id: cardComponent
        PasswordCard { width: 500; controller: ProfileController {} }
    }

    TestCase {
        name: "ProfilePage"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found) return found
            }
            return null
        }

        function test_valuesWholeWhenShown() {
            host.visible = false
            const page = createTemporaryObject(pageComponent, host, { input: {} })
            waitForRendering(root)
            page.input = { user: { id: 7, name: "Ram Bahadur Thapa", phoneNumber: "9841000000",
                                   departmentId: "Ministry of Home Affairs", wardNumber: 12 } }
            wait(50)
            host.visible = true
            waitForRendering(page)
            const expected = ["7", "Ram Bahadur Thapa", "9841000000", "Ministry of Home Affairs", "12"]
            for (let i = 0; i < expected.length; ++i) {
                const value = findNamed(page, "profileValue" + i)
                verify(value !== null, "value " + i)
                compare(value.text, expected[i])
                tryVerify(() => !value.truncated, 2000, "value " + i + " cut at " + value.width)
            }
        }
    
        // Each password field is named for screen readers in both languages.
        // Qt hides the name of a password edit, so the label is its
        // description too.
        function test_passwordFieldsNamed() {
            host.visible = true
            const card = createTemporaryObject(cardComponent, host)
            const expected = { oldPassword: "पुरानो पासवर्ड (Old password)",
                               newPassword: "नयाँ पासवर्ड (New password)",
                               repeatPassword: "नयाँ पासवर्ड फेरि (Repeat the new password)" }
            for (const name in expected) {
                const field = findNamed(card, name)
                verify(field !== null, name)
                compare(field.input.echoMode, TextInput.Password, name)
                verify(field.input.Accessible.passwordEdit, name)
                compare(field.input.Accessible.description, expected[name], name)
            }
            const title = findNamed(card, "changePassword")
            compare(title.Accessible.name, "पासवर्ड परिवर्तन गर्नुहोस् (Change password)")
        }
    }
}
