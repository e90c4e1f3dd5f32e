pragma ComponentBehavior: Bound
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
        const notice = files.openFile(row)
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
                GradientStop { position: 0; color: WidgetThemes.palette.sky800 }
                GradientStop { position: 1; color: WidgetThemes.palette.cyan }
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
                    color: WidgetThemes.palette.whiteA20
                    MaterialIcon { anchors.centerIn: parent; name: "folder_open"; color: WidgetThemes.palette.white; size: 26 }
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: "अपलोड गरिएका फाइल "
                    color: WidgetThemes.palette.white
                    font.pixelSize: 21
                    font.bold: true
                    elide: Text.ElideRight
                }
                ToolButton {
                    Accessible.name: "ताजा गर्नुहोस् (Refresh)"
                    contentItem: MaterialIcon { name: "refresh"; color: WidgetThemes.palette.white; size: 26 }
                    onClicked: files.refresh()
                }
            }
        }

        // File name, number and subject, digits in either script, beside the
        // fiscal year (as in the register views).
        RowLayout {
            Layout.fillWidth: true
            visible: pane.showsList || files.searchQuery.length > 0 || files.fiscalYearIndex > 0
            spacing: 12
            TextField {
                objectName: "filesSearchField"
                Layout.fillWidth: true
                placeholderText: "फाइलको नाम, नम्बर वा विषयले खोज्नुहोस् (Search by file name, number or subject)"
                Accessible.name: placeholderText
                leftPadding: 44
                topPadding: 12
                bottomPadding: 12
                font.pixelSize: 15
                color: WidgetThemes.lightTheme.bodyText
                background: Rectangle { radius: 14; color: WidgetThemes.palette.white; border.color: WidgetThemes.palette.slate200 }
                onTextChanged: files.searchQuery = text
                MaterialIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 22
                    color: WidgetThemes.palette.sky800
                }
            }
            FiscalYearChooser {
                labels: files.fiscalYearLabels
                chosenIndex: files.fiscalYearIndex
                onChosen: index => files.fiscalYearIndex = index
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadStatePane {
                id: pane
                anchors.fill: parent
                load: files.load
                accent: WidgetThemes.palette.red900
                failureColour: WidgetThemes.lightTheme.error
                retryShown: false // the header's refresh serves
                emptyIcon: "folder_open" // _EmptyFilesState
                emptyText: "कुनै अपलोड गरिएको फाइल भेटिएन"
            }

            ListView {
                id: list
                objectName: "uploadedFiles"
                anchors.fill: parent
                visible: pane.showsList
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
            // A search (or fiscal year) that keeps no file says so.
            Label {
                textFormat: Text.PlainText
                objectName: "filesNoMatch"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, implicitWidth)
                visible: files.noMatchText.length > 0
                text: files.noMatchText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 17
                color: WidgetThemes.lightTheme.bodyMediumText
            }
        }
    }
}
