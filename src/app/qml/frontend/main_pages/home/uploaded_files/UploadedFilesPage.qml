import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// Every attachment of both registers in one list, Darta first; an entry
// opens with the system's default application.
Rectangle {
    id: page
    readonly property alias controller: files
    color: WidgetThemes.lightTheme.scaffoldBackground

    UploadedFilesController {
        id: files
        services: AppServices
    }

    function open(row) {
        const notice = files._openFile(row)
        if (notice !== "" && page.visible)
            AppShell.notify(notice, false)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 76
            radius: 18
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#075985" }
                GradientStop { position: 1; color: "#00F2FE" }
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 12
                spacing: 14
                Rectangle {
                    Layout.preferredWidth: 46
                    Layout.preferredHeight: 46
                    radius: 23
                    color: "#33FFFFFF"
                    MaterialIcon { anchors.centerIn: parent; name: "folder_open"; color: "white"; size: 26 }
                }
                Label {
                    Layout.fillWidth: true
                    text: "अपलोड गरिएका फाइल "
                    color: "white"
                    font.pixelSize: 21
                    font.bold: true
                    elide: Text.ElideRight
                }
                ToolButton {
                    Accessible.name: "Refresh"
                    contentItem: MaterialIcon { name: "refresh"; color: "white"; size: 26 }
                    onClicked: files._refresh()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: files.content === UploadedFilesController.Spinner
                running: visible
                Material.accent: "#7F1D1D"
                Accessible.name: "Loading"
            }

            Label {
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 560)
                visible: files.content === UploadedFilesController.Failure
                text: files.failureText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 16
                color: WidgetThemes.lightTheme.error
            }

            Column {
                // _EmptyFilesState
                anchors.centerIn: parent
                spacing: 12
                visible: files.content === UploadedFilesController.Empty
                MaterialIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "folder_open"
                    size: 64
                    color: WidgetThemes.lightTheme.bodyMediumText
                }
                Label {
                    text: "कुनै अपलोड गरिएको फाइल भेटिएन"
                    font.pixelSize: 17
                    color: WidgetThemes.lightTheme.bodyMediumText
                }
            }

            ListView {
                id: list
                objectName: "uploadedFiles"
                anchors.fill: parent
                visible: files.content === UploadedFilesController.List
                clip: true
                spacing: 12
                model: files.model
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: FileItemTile {
                    width: ListView.view.width - 12
                    onOpen: page.open(index)
                }
            }
        }
    }
}
