import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DartaChalani

// The root object: one window, the theme, and the zoom wrapper around the
// navigation stack. Dialogs and notices live inside the wrapper so that they
// scale with everything else; the window's overlay layer (drop-down lists,
// tooltips) is scaled the same way.
ApplicationWindow {
    id: window
    visible: true
    title: "Darta Chalani Management System"
    width: 1366
    height: 768
    color: WidgetThemes.lightTheme.scaffoldBackground

    Material.theme: Material.Light
    Material.primary: WidgetThemes.lightTheme.primary
    Material.accent: WidgetThemes.lightTheme.secondary
    Material.background: WidgetThemes.lightTheme.background
    Material.foreground: WidgetThemes.lightTheme.textOnSurface

    readonly property real zoom: ZoomController.zoom

    // Popups drawn in the overlay follow the zoom too.
    Binding { target: window.Overlay.overlay; property: "transformOrigin"; value: Item.TopLeft }
    Binding { target: window.Overlay.overlay; property: "scale"; value: window.zoom }

    Item {
        id: viewport
        anchors.fill: parent
        clip: window.zoom !== 1.0

        ZoomWrapper {
            id: wrapper
            zoom: window.zoom
            availableWidth: viewport.width
            availableHeight: viewport.height

            StackView {
                id: stack
                objectName: "navigationStack"
                anchors.fill: parent
                initialItem: AuthGate {}
            }
            Item {
                id: modalHost
                objectName: "modalHost"
                anchors.fill: parent
                z: 100
            }
            NoticeBar {
                id: noticeBar
                z: 200
            }
            FileDialogHost {
                id: fileDialogHost
                objectName: "fileDialogHost"
            }
        }
    }

    ZoomShortcuts {}

    // A warning raised later (the keyring turning out to be locked at sign-in) shows as it comes.
    Connections {
        target: AppServices
        function onStartupWarningsChanged() {
            const w = AppServices.startupWarnings
            if (w.length > 0)
                AppShell.notify(w[w.length - 1], false, 8000)
        }
    }

    // The server refused the session: back to the login screen, told once.
    Connections {
        target: AppServices.session
        function onSessionEnded(notice) {
            AppShell.navigate("/login", true)
            AppShell.notify(notice, false, 4000)
        }
    }

    // Navigation by route name from outside QML (the self-test run).
    function navigate(name, clear) {
        AppShell.navigate(name, clear)
    }

    Component.onCompleted: {
        AppShell.stack = stack
        AppShell.modalHost = modalHost
        AppShell.noticeBar = noticeBar
        for (const w of AppServices.startupWarnings)
            AppShell.notify(w, false, 8000)
    }
}
