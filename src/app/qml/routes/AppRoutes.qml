pragma Singleton
import QtQuick
import DartaChalani

// Named routes of the navigation stack. Pages are named by URL rather than by
// type so that this singleton does not import the pages that use it.
QtObject {
    // A new map on each call, from route name to page.
    function routes() {
        return {
            "/login": Qt.resolvedUrl("../auth/LoginPage.qml"),
            "/dashboard": Qt.resolvedUrl("../dashboard/MainDash.qml")
        }
    }
    // Properties each route's page is created with.
    function defaults(name) {
        return name === "/dashboard" ? { initialIndex: DashPage.Home } : {}
    }
}
