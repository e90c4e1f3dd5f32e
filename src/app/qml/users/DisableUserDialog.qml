import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// Asked before a user is disabled: that user's sessions end at once and the
// account can no longer sign in. Keeping the account as it is ("Cancel") is
// the default, so Enter or Escape changes nothing.
ModalDialog {
    id: dialog
    objectName: "disableUserDialog"
    required property UsersController controller
    property string userId: ""
    property string userName: ""
    title: "प्रयोगकर्ता निष्क्रिय गर्ने? (Disable this user?)"
    cardWidth: 460
    cardHeight: body.implicitHeight
    defaultButton: cancelButton

    function openFor(row) {
        userId = row.id
        userName = row.name
        open()
    }

    ColumnLayout {
        id: body
        width: parent.width
        spacing: 12
        Label {
            textFormat: Text.PlainText
            Layout.topMargin: 24; Layout.leftMargin: 24; Layout.rightMargin: 24
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.bold: true
            color: WidgetThemes.lightTheme.titleText
        }
        Label {
            objectName: "disableUserName"
            Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.fillWidth: true
            text: dialog.userName
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.bold: true
            color: WidgetThemes.lightTheme.bodyText
        }
        Label {
            textFormat: Text.PlainText
            objectName: "disableUserMessage"
            Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.fillWidth: true
            text: "यो प्रयोगकर्ता तुरुन्तै बाहिरिनेछ र फेरि सक्रिय नगरेसम्म लगइन गर्न सक्ने छैन। "
                  + "(This user is signed out at once and cannot sign in until enabled again.)"
            wrapMode: Text.Wrap
            color: WidgetThemes.lightTheme.bodyMediumText
        }
        RowLayout {
            Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
            Layout.bottomMargin: 20
            spacing: 10
            Item { Layout.fillWidth: true }
            Button {
                objectName: "disableUserConfirm"
                text: "निष्क्रिय गर्नुहोस् (Disable)"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                flat: true
                Material.foreground: WidgetThemes.lightTheme.error
                enabled: !dialog.controller.busy
                onClicked: {
                    dialog.controller.setDisabled(dialog.userId, true)
                    dialog.close()
                }
            }
            Button {
                id: cancelButton
                objectName: "disableUserCancel"
                text: "रद्द गर्नुहोस् (Cancel)"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                highlighted: true
                onClicked: dialog.close()
            }
        }
    }
}
