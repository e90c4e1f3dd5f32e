import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// "Change password" on the profile page (a server that offers users): the
// old password, the new one twice. The result shows under the fields, green
// when changed.
Rectangle {
    id: card
    objectName: "passwordCard"
    required property ProfileController controller
    property string message: ""
    property bool success: false
    implicitHeight: column.implicitHeight + 40
    radius: 20
    color: WidgetThemes.palette.white
    border.width: 1
    border.color: WidgetThemes.palette.stone200

    Connections {
        target: card.controller
        function onPasswordDone(message, success) {
            card.message = message
            card.success = success
            if (success) {
                oldField.text = ""
                newField.text = ""
                repeatField.text = ""
            }
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 12
        Label {
            text: "पासवर्ड परिवर्तन गर्नुहोस् (Change password)"
            font.pixelSize: 18
            font.bold: true
            color: WidgetThemes.lightTheme.titleText
        }
        component PasswordInput: FormInput {
            Layout.fillWidth: true
            icon: "lock"
            accent: WidgetThemes.palette.gray600
            floatingLabel: true
            password: true
        }
        PasswordInput { id: oldField; objectName: "oldPassword"; label: "पुरानो पासवर्ड (Old password)" }
        PasswordInput { id: newField; objectName: "newPassword"; label: "नयाँ पासवर्ड (New password)" }
        PasswordInput {
            id: repeatField
            objectName: "repeatPassword"
            label: "नयाँ पासवर्ड फेरि (Repeat the new password)"
        }
        Label {
            objectName: "passwordMessage"
            visible: card.message !== ""
            Layout.fillWidth: true
            text: card.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: card.success ? WidgetThemes.palette.green600 : WidgetThemes.palette.red600
        }
        Button {
            objectName: "changePassword"
            Layout.alignment: Qt.AlignRight
            text: card.controller.changingPassword ? "परिवर्तन गर्दैछ... (Changing...)"
                                                   : "पासवर्ड परिवर्तन गर्नुहोस् (Change password)"
            font.capitalization: Font.MixedCase
            enabled: !card.controller.changingPassword
            highlighted: true
            Accessible.name: "पासवर्ड परिवर्तन गर्नुहोस् (Change password)"
            onClicked: card.controller.changePassword(oldField.text, newField.text, repeatField.text)
        }
    }
}
