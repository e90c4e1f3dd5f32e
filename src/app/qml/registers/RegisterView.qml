import QtQuick
import QtQuick.Layouts
import DartaChalani

// A register view: the header with search and layout choice, and the content
// area showing the state of the newest load. SeeDartaPage and SeeChalaniPage
// are this view with their register set.
Rectangle {
    id: view
    property int kind: Register.Darta
    readonly property alias controller: ctl

    color: WidgetThemes.lightTheme.scaffoldBackground

    RegisterViewController {
        id: ctl
        services: AppServices
        kind: view.kind
        nepaliDigits: LanguageController.isNepali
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

            LoadStatePane {
                id: pane
                anchors.fill: parent
                load: ctl.load
                accent: ctl.colour
                failureIcon: true
                failureText: "Failed to load data. Please check your internet connection and try again."
                empty: ctl.content === RegisterViewController.Empty
                emptyIcon: "inbox"
                emptyText: ctl.emptyMessage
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

            RegisterLiveNotes {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                z: 3
                controller: ctl
            }
        }
    }
}
