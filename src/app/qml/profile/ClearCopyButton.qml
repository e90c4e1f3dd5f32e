import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The profile page's button that removes the registers' copy from this
// computer (for a computer that several clerks share).
Button {
    id: button
    objectName: "clearLocalCopy"
    Layout.preferredHeight: 48
    text: "स्थानीय प्रति मेटाउनुहोस् (Clear local copy)"
    Accessible.name: text
    topInset: 0
    bottomInset: 0
    background: Rectangle {
        radius: 14
        color: button.pressed ? WidgetThemes.palette.gray100 : WidgetThemes.palette.white
        border.color: WidgetThemes.palette.gray400
    }
    contentItem: Label {
        text: button.text
        textFormat: Text.PlainText
        color: WidgetThemes.lightTheme.textOnSurface
        font.pixelSize: 15
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
