import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// A new password for another user; the server ends that user's sessions.
ModalDialog {
    id: dialog
    objectName: "resetPasswordDialog"
    required property UsersController controller
    property string userId: ""
    property string userName: ""
    property string error: ""
    title: "पासवर्ड रिसेट (Reset password)"
    cardWidth: 440
    defaultButton: resetButton

    function openFor(row) {
        userId = row.id
        userName = row.name
        error = ""
        passwordField.text = ""
        open()
        passwordField.input.forceActiveFocus()
    }

    Connections {
        target: dialog.controller
        function onResetDone(error) {
            if (!dialog.opened)
                return
            dialog.error = error
            if (error === "")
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
        Label {
            Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.fillWidth: true
            text: dialog.userName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: WidgetThemes.lightTheme.bodyMediumText
        }
        FormInput {
            id: passwordField
            objectName: "resetPassword"
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            label: "नयाँ पासवर्ड (New password)"; icon: "lock"
            accent: WidgetThemes.lightTheme.secondary
            floatingLabel: true
            error: dialog.error
            password: true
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
                id: resetButton
                objectName: "resetSave"
                text: "पासवर्ड रिसेट गर्नुहोस् (Reset password)"
                font.capitalization: Font.MixedCase
                highlighted: true
                enabled: !dialog.controller.busy
                onClicked: dialog.controller.resetPassword(dialog.userId, passwordField.text)
            }
        }
        Item { Layout.preferredHeight: 8 }
    }
}
