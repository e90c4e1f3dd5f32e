import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// Adding a user, or editing one (name, department, ward, administrator).
// The checks and the server's answers come back from UsersController as a
// map of messages, each shown at its field.
ModalDialog {
    id: dialog
    objectName: "userFormDialog"
    required property UsersController controller
    property string userId: "" // empty: a new user
    readonly property bool adding: userId === ""
    property var errors: ({})
    title: adding ? "नयाँ प्रयोगकर्ता (Add user)" : "प्रयोगकर्ता सम्पादन (Edit user)"
    cardWidth: 480
    defaultButton: saveButton

    function openFor(row) {
        errors = ({})
        userId = row ? row.id : ""
        nameField.text = row ? row.name : ""
        phoneField.text = row ? row.phone : ""
        passwordField.text = ""
        wardField.text = row ? row.wardText : ""
        adminBox.checked = row ? row.isAdmin : false
        const deps = controller.departments
        let at = deps.length > 0 ? 0 : -1
        for (let i = 0; row && i < deps.length; ++i)
            if (String(deps[i].id) === String(row.departmentId))
                at = i
        departmentBox.currentIndex = at
        open()
        nameField.input.forceActiveFocus()
    }

    Connections {
        target: dialog.controller
        function onFormDone(errors) {
            if (!dialog.opened)
                return
            dialog.errors = errors
            if (!errors.name && !errors.phone && !errors.password && !errors.department && !errors.form)
                dialog.close()
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        Item { Layout.preferredHeight: 8 }
        Label {
            Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.title
            font.pixelSize: 20
            font.bold: true
            color: WidgetThemes.lightTheme.titleText
        }
        FormInput {
            id: nameField
            objectName: "userName"
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            label: "नाम (Name)"; icon: "person"
            accent: WidgetThemes.lightTheme.secondary
            floatingLabel: true
            error: dialog.errors.name || ""
        }
        FormInput {
            id: phoneField
            objectName: "userPhone"
            visible: dialog.adding
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            label: "फोन नम्बर (Phone number)"; icon: "smartphone"
            accent: WidgetThemes.lightTheme.secondary
            floatingLabel: true
            error: dialog.errors.phone || ""
        }
        FormInput {
            id: passwordField
            objectName: "userPassword"
            visible: dialog.adding
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            label: "पासवर्ड (Password)"; icon: "lock"
            accent: WidgetThemes.lightTheme.secondary
            floatingLabel: true
            error: dialog.errors.password || ""
            password: true
        }
        ComboBox {
            id: departmentBox
            objectName: "userDepartment"
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            model: dialog.controller.departments
            textRole: "name"
            displayText: currentIndex < 0 ? "शाखा छान्नुहोस् (Choose a department)" : currentText
            Accessible.name: "शाखा (Department)"
            Accessible.description: dialog.errors.department || ""
        }
        Label {
            visible: (dialog.errors.department || "") !== ""
            Layout.leftMargin: 28
            text: dialog.errors.department || ""
            textFormat: Text.PlainText
            color: WidgetThemes.palette.red600
            font.pixelSize: 12
        }
        FormInput {
            id: wardField
            objectName: "userWard"
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            label: "वडा नम्बर (Ward number)"; icon: "location_city"
            accent: WidgetThemes.lightTheme.secondary
            floatingLabel: true
        }
        CheckBox {
            id: adminBox
            objectName: "userAdmin"
            Layout.leftMargin: 20
            text: "प्रशासक (Administrator)"
        }
        Label {
            objectName: "userFormError"
            visible: (dialog.errors.form || "") !== ""
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            text: dialog.errors.form || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: WidgetThemes.palette.red600
        }
        RowLayout {
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            Item { Layout.fillWidth: true }
            Button {
                text: "रद्द गर्नुहोस् (Cancel)"
                font.capitalization: Font.MixedCase
                flat: true
                onClicked: dialog.close()
            }
            Button {
                id: saveButton
                objectName: "userSave"
                text: dialog.controller.busy ? "सुरक्षित गर्दैछ... (Saving...)" : "सुरक्षित गर्नुहोस् (Save)"
                font.capitalization: Font.MixedCase
                enabled: !dialog.controller.busy
                highlighted: true
                onClicked: {
                    const deps = dialog.controller.departments
                    const dep = departmentBox.currentIndex >= 0 ? deps[departmentBox.currentIndex].id : 0
                    dialog.controller.saveUser({
                        id: dialog.userId, name: nameField.text, phone: phoneField.text,
                        password: passwordField.text, ward: wardField.text,
                        departmentId: dep, isAdmin: adminBox.checked
                    })
                }
            }
        }
        Item { Layout.preferredHeight: 8 }
    }
}
