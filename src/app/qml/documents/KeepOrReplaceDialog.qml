import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// Asked before a letter would replace a file that this client did not
// write, or that was changed since (the Word model page's letter in the
// documents folder, the editor's where the clerk saved it): keeping both is
// the default, since replacing may lose the clerk's edits. Answered only by
// its two buttons (a dismissed question would leave the letter unwritten).
// The controller offers existingFileName, keepBoth() and replace().
ModalDialog {
    id: dialog
    required property QtObject controller
    required property color kindColour
    objectName: "keepOrReplaceDialog"
    title: "फाइल पहिले नै छ (File exists)"
    closeOnOutsideClick: false
    closeOnEscape: false
    cardWidth: 460
    cardHeight: body.implicitHeight
    defaultButton: keepButton

    ColumnLayout {
        id: body
        width: parent.width
        spacing: 14

        RowLayout {
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 10
            MaterialIcon { name: "description"; size: 26; color: dialog.kindColour }
            Label {
                Layout.fillWidth: true
                text: dialog.title
                font.pixelSize: 20
                font.bold: true
                color: WidgetThemes.lightTheme.textOnSurface
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "existingFileName"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            // Either the record editor's or the letter page's controller: both offer these.
            text: dialog.controller.existingFileName // qmllint disable type
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.bold: true
            color: WidgetThemes.lightTheme.textOnSurface
            wrapMode: Text.WrapAnywhere
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: "यस फोल्डरमा यो नामको फाइल छ, र यसमा पछि परिवर्तन भएको हुन सक्छ। "
                  + "दुवै राख्दा नयाँ मोडल अर्को नाममा सुरक्षित हुन्छ।"
            font.pixelSize: 14
            color: WidgetThemes.lightTheme.bodyMediumText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            spacing: 10
            Item { Layout.fillWidth: true }
            Button {
                id: replaceButton
                objectName: "replaceButton"
                text: "बदल्नुहोस् (Replace)"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                flat: true
                Material.foreground: WidgetThemes.lightTheme.error
                onClicked: dialog.controller.replace() // qmllint disable type
            }
            Button {
                id: keepButton
                objectName: "keepBothButton"
                text: "दुवै राख्नुहोस् (Keep both)"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                Material.background: dialog.kindColour
                Material.foreground: WidgetThemes.palette.white
                onClicked: dialog.controller.keepBoth() // qmllint disable type
            }
        }
    }
}
