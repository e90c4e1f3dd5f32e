import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The frame a signed-in user works in: side bar, header, and the pages of the
// content area (DashPage), all made when the frame opens and kept alive; one
// is shown at a time. Other pages switch it through
// `AppShell.dashboard.selectPage(page)` (the same as `onItemTapped`).
//
// The parts are made one after another, each asynchronously (a little per
// frame), so that opening the frame never holds the window still: the side
// bar, the header, the page shown, then the other pages by index. A page
// selected before its turn is made at once (asynchronously too). The pages
// take the registers' lists from AppServices' RegisterLists: one transfer
// per register, however late a page is made.
Rectangle {
    id: dash
    objectName: "mainDash"
    property int initialIndex: DashPage.Home
    readonly property int selectedIndex: controller.selectedIndex
    readonly property alias controller: controller
    // A Loader's item is a QtObject to qmllint; here it is the DashSideBar.
    readonly property bool sideBarCollapsed: sideBar.item ? sideBar.item.collapsed : true // qmllint disable type
    color: WidgetThemes.lightTheme.scaffoldBackground

    // Shows page `index` (a DashPage); indexes without a page show the home overview.
    function onItemTapped(index) { controller.onItemTapped(index) }
    function selectPage(index) { controller.onItemTapped(index) }
    // The zoom dialog is made the first time it is asked for.
    function _showZoomDialog() {
        zoomDialog.active = true
        // A Loader's item is a QtObject to qmllint; here it is the ZoomDialog.
        zoomDialog.item.open() // qmllint disable type
    }

    // The keyboard: Ctrl+1 ... Ctrl+9 open the side bar's first nine entries,
    // Ctrl+F puts the cursor in the page's search; an opened page takes the
    // focus on its first input or list. Not while a dialog holds the
    // keyboard, nor while a page above the frame (an editor) is shown.
    readonly property bool keysActive: dash.StackView.status === StackView.Active && !dash._dialogOpen()
    function _dialogOpen() {
        const host = AppShell.modalHost
        if (!host)
            return false
        for (let i = 0; i < host.children.length; ++i)
            if (host.children[i].opened === true)
                return true
        return false
    }
    function openEntry(position) {
        const entries = controller.navEntries
        if (position >= 0 && position < entries.length)
            controller.onItemTapped(entries[position].index)
    }
    function shownPage() {
        const loader = pages.children[controller.contentIndex]
        return loader ? loader.item : null
    }
    property bool _focusPending: false
    function _focusShownPage() {
        const page = shownPage()
        if (!page) {
            _focusPending = true // given when the page is made
            return
        }
        _focusPending = false
        PageFocus.focusFirstInput(page)
    }
    Connections {
        target: controller
        // Qt.callLater is a function; the Qt 6.4 type files give it as a QJSValue property.
        function onSelectedIndexChanged() {
            searchWhenShown.stop()
            Qt.callLater(dash._focusShownPage) // qmllint disable type
        }
    }
    // (Held by items: a shortcut needs an item to know its window.)
    // The repeater makes its items in contexts of their own; this file's ids resolve
    // there at run time. qmllint 6.4 follows them only in files bound to their
    // components, and bound components are refused by 6.4's loaders (below).
    // qmllint disable unqualified
    Repeater {
        model: 9
        delegate: Item {
            required property int index
            Shortcut {
                sequence: "Ctrl+" + (index + 1)
                context: Qt.WindowShortcut
                enabled: dash.keysActive
                onActivated: dash.openEntry(index)
            }
        }
    }
    // qmllint enable unqualified
    Shortcut {
        // StandardKey is QKeySequence's enumeration, which the Qt 6.4 type files do not name.
        sequences: [StandardKey.Find] // qmllint disable unqualified
        context: Qt.WindowShortcut
        enabled: dash.keysActive
        onActivated: {
            const page = dash.shownPage()
            if (page && PageFocus.focusSearch(page)) {
                searchWhenShown.stop()
                return
            }
            searchWhenShown.triesLeft = 60
            searchWhenShown.restart()
        }
    }
    // A page's search may show only once its list is there (its first load):
    // Ctrl+F pressed before puts the cursor there as soon as it shows (within
    // 3 s), unless another page is opened meanwhile.
    Timer {
        id: searchWhenShown
        property int triesLeft: 0
        interval: 50
        repeat: true
        onTriggered: {
            const page = dash.shownPage()
            if (--triesLeft <= 0 || (page && PageFocus.focusSearch(page)))
                stop()
        }
    }

    MainDashController {
        id: controller
        initialIndex: dash.initialIndex
        services: AppServices
        onLoggedOut: AppShell.navigate("/login", true)
        onNotice: (text, success) => AppShell.notify(text, success, 4000)
    }

    // Which part is made in which turn.
    QtObject {
        id: making
        readonly property int partCount: 2 + DashPage.Users // side bar, header, the pages before Users
        property int made: 0
        property int firstShown: -1 // the page shown when the frame opened; -1 until then
        function pageTurn(index) {
            return 2 + (index === firstShown ? 0 : (index < firstShown ? index + 1 : index))
        }
        onMadeChanged: if (made === partCount) controller.markPagesMade()
    }

    // One part of the frame, made in its turn.
    // Inline components may be made anywhere, so qmllint 6.4 does not follow this
    // file's ids into them; they are made only here, where the ids resolve.
    // qmllint disable unqualified
    component Part: Loader {
        required property int turn
        property bool wanted: false // made now, whatever its turn
        asynchronous: true
        active: making.firstShown >= 0 && (turn <= making.made || wanted)
        onLoaded: making.made += 1
    }
    component ContentPage: Part {
        required property int pageIndex
        turn: making.pageTurn(pageIndex)
        wanted: pageIndex === controller.contentIndex
        onLoaded: if (dash._focusPending && pageIndex === controller.contentIndex) Qt.callLater(dash._focusShownPage)
    }

    // qmllint enable unqualified
    Component.onCompleted: {
        AppShell.dashboard = dash
        making.firstShown = controller.contentIndex
    }
    Component.onDestruction: if (AppShell.dashboard === dash) AppShell.dashboard = null

    // The side bar's place keeps its collapsed width until it is made.
    Item {
        id: sideBarSlot
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: sideBar.item ? sideBar.item.width : 80 // qmllint disable type
        // The loaders make their items in contexts of their own; this file's ids
        // resolve there at run time. qmllint 6.4 follows them only in files bound to
        // their components, and bound components are refused by 6.4's loaders.
        // qmllint disable unqualified
        Part {
            id: sideBar
            turn: 0
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            // `dash.`: inside a component, the part's own `controller` comes first.
            sourceComponent: DashSideBar {
                controller: dash.controller
                onLogoutRequested: dash.controller.logout()
            }
        }
    }

    Item {
        anchors.left: sideBarSlot.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Part {
            id: header
            turn: 1
            width: parent.width
            height: 65
            z: 1
            sourceComponent: DashHeader {
                controller: dash.controller
                onZoomRequested: dash._showZoomDialog()
                onRefreshRequested: dash.controller.refresh()
            }
        }

        OfflineBanner {
            id: offlineBanner
            anchors.top: header.bottom
            width: parent.width
        }

        StackLayout {
            id: pages
            objectName: "dashPages"
            anchors.top: offlineBanner.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            currentIndex: controller.contentIndex

            // In DashPage's order: a page's place here is its value.
            ContentPage { pageIndex: DashPage.Home; sourceComponent: HomePage { selectPage: dash.onItemTapped } }
            ContentPage { pageIndex: DashPage.CreateDarta; sourceComponent: CreateDartaPage {} }
            ContentPage { pageIndex: DashPage.DartaRecords; sourceComponent: SeeDartaPage {} }
            ContentPage { pageIndex: DashPage.UpdateDarta; sourceComponent: DartaUpdateChooserPage {} }
            ContentPage { pageIndex: DashPage.CreateChalani; sourceComponent: CreateChalaniPage {} }
            ContentPage { pageIndex: DashPage.ChalaniRecords; sourceComponent: SeeChalaniPage {} }
            ContentPage { pageIndex: DashPage.UpdateChalani; sourceComponent: ChalaniUpdateChooserPage {} }
            ContentPage { pageIndex: DashPage.UploadedFiles; sourceComponent: UploadedFilesPage {} }
            ContentPage { pageIndex: DashPage.ExcelExport; sourceComponent: ExcelExportPage {} }
            ContentPage { pageIndex: DashPage.WordModel; sourceComponent: WordModelPage {} }
            ContentPage {
                pageIndex: DashPage.Profile
                sourceComponent: ProfilePage {
                    input: dash.controller.profileInput
                    selectPage: dash.onItemTapped
                }
            }
            // DashPage.Users: made only for an administrator on a server that offers users.
            Loader {
                asynchronous: true
                active: controller.usersPageShown
                sourceComponent: UsersPage {}
            }
        }
    }

    Loader {
        id: zoomDialog
        anchors.fill: parent
        z: 1000
        active: false
        sourceComponent: ZoomDialog {
            objectName: "zoomDialog"
            controller: dash.controller
        }
    }
    // qmllint enable unqualified
}
