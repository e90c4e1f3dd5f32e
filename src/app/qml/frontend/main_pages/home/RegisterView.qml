import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// A register view: the header with search and layout choice, and the content
// area showing the state of the newest load. SeeDartaPage and SeeChalaniPage
// are this view with their register set.
Rectangle {
    id: view
    property bool isChalani: false
    readonly property alias controller: ctl

    color: WidgetThemes.lightTheme.scaffoldBackground

    RegisterViewController {
        id: ctl
        services: AppServices
        isChalani: view.isChalani
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        RegisterViewHeader {
            Layout.fillWidth: true
            controller: ctl
        }

        Item {
            id: contentArea
            objectName: "registerContent"
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: ctl.content === RegisterViewController.Spinner
                running: visible
                Material.accent: ctl.colour
                Accessible.name: "Loading"
            }

            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 520)
                spacing: 14
                visible: ctl.content === RegisterViewController.Error
                MaterialIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "error_outline"
                    size: 56
                    color: WidgetThemes.lightTheme.error
                }
                Label {
                    width: parent.width
                    text: "Failed to load data. Please check your internet connection and try again."
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.pixelSize: 16
                    color: WidgetThemes.lightTheme.bodyText
                }
                Button {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Retry"
                    icon.source: ""
                    Material.background: ctl.colour
                    Material.foreground: WidgetThemes.palette.white
                    Accessible.name: text
                    contentItem: Row {
                        spacing: 8
                        MaterialIcon { name: "refresh"; size: 20; color: WidgetThemes.palette.white }
                        Label { text: "Retry"; color: WidgetThemes.palette.white; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                    }
                    onClicked: ctl._refresh()
                }
            }

            Column {
                anchors.centerIn: parent
                spacing: 12
                visible: ctl.content === RegisterViewController.Empty
                MaterialIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "inbox"
                    size: 64
                    color: WidgetThemes.lightTheme.bodyMediumText
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    objectName: "emptyMessage"
                    text: ctl.emptyMessage
                    font.pixelSize: 17
                    color: WidgetThemes.lightTheme.bodyMediumText
                }
            }

            RegisterDataTable {
                anchors.fill: parent
                visible: ctl.content === RegisterViewController.Table
                controller: ctl
            }

            RegisterCardGrid {
                anchors.fill: parent
                visible: ctl.content === RegisterViewController.Cards
                controller: ctl
            }
        }
    }
}
