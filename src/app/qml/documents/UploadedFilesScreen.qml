import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The uploaded files page opened from an entry form's banner, full-window
// above the dashboard. The page itself has no way back, so it is shown here
// under a bar with a back arrow (Escape too); going back returns to the form
// with its contents.
Page {
    id: screen
    property color accent: Registers.darta.accent
    focus: true
    Keys.onEscapePressed: AppShell.stack.pop()

    header: ToolBar {
        Material.background: screen.accent
        Material.foreground: WidgetThemes.palette.white
        height: 52
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            ToolButton {
                text: MaterialIcons.glyph("arrow_back")
                font.family: MaterialIcons.family
                font.pixelSize: 24
                Accessible.name: "Back"
                onClicked: AppShell.stack.pop()
            }
            Item { Layout.fillWidth: true }
        }
    }

    UploadedFilesPage {
        anchors.fill: parent
    }
}
