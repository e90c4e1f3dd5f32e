import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The frame a signed-in user works in: side bar, header, and the eleven pages
// of the content area, all created together and kept alive; one is shown at
// a time by page index. Other pages switch it through
// `AppShell.dashboard.selectPage(index)` (the same as `_onItemTapped`).
Rectangle {
    id: dash
    objectName: "mainDash"
    property int initialIndex: 0
    readonly property int selectedIndex: controller.selectedIndex
    readonly property alias controller: controller
    readonly property alias sideBarCollapsed: sideBar.collapsed
    color: "#FFF8F7"

    // Shows page `index`; indexes without a page show the home overview.
    function _onItemTapped(index) { controller._onItemTapped(index) }
    function selectPage(index) { controller._onItemTapped(index) }
    function _showZoomDialog() { zoomDialog.open() }

    MainDashController {
        id: controller
        initialIndex: dash.initialIndex
        services: AppServices
        onLoggedOut: AppShell.navigate("/login", true)
        onNotice: (text, success) => AppShell.notify(text, success, 4000)
    }

    Component.onCompleted: {
        AppShell.dashboard = dash
        controller._pagesMade()
    }
    Component.onDestruction: if (AppShell.dashboard === dash) AppShell.dashboard = null

    DashSideBar {
        id: sideBar
        controller: controller
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        onLogoutRequested: controller.logout()
    }

    Item {
        anchors.left: sideBar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        DashHeader {
            id: header
            controller: controller
            width: parent.width
            z: 1
            onZoomRequested: dash._showZoomDialog()
            onRefreshRequested: controller.refresh()
        }

        StackLayout {
            id: pages
            objectName: "dashPages"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            currentIndex: controller.contentIndex

            HomePage { selectPage: dash._onItemTapped }
            CreateDartaPage {}
            SeeDartaPage {}
            FirstUpdateDartaPage {}
            CreateChalaniPage {}
            SeeChalaniPage {}
            FirstUpdateChalaniPage {}
            UploadedFilesPage {}
            ExcelExportPage {}
            WordModelPage {}
            ServerResponsePage {
                input: controller.profileInput
                selectPage: dash._onItemTapped
            }
        }
    }

    ZoomDialog {
        id: zoomDialog
        objectName: "zoomDialog"
        controller: controller
    }
}
