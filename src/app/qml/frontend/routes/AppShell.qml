pragma Singleton
import QtQuick

// Window-wide hooks that Main.qml fills in: the navigation stack, the layer
// that modal dialogs are placed in (inside the zoom wrapper, so they scale)
// and the notice bar.
QtObject {
    property var stack: null
    property Item modalHost: null
    property var noticeBar: null
    // The dashboard frame on screen (null when none): pages switch the frame's
    // page with `AppShell.dashboard.selectPage(index)`.
    property var dashboard: null

    // Shows a transient notice at the bottom of the window (4 s by default).
    function notify(text, success, durationMs) {
        if (noticeBar)
            noticeBar.show(text, success === true, durationMs === undefined ? 4000 : durationMs)
    }

    // Navigation by route name; `clear` leaves nothing to go back to.
    function navigate(name, clear, properties) {
        const page = AppRoutes.routes()[name]
        if (!stack || !page)
            return
        const props = Object.assign(AppRoutes.defaults(name), properties || {})
        if (clear)
            stack.replace(null, page, props)
        else
            stack.push(page, props)
    }
}
