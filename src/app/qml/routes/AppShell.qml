pragma Singleton
import QtQuick
import QtQuick.Controls

// Window-wide hooks that Main.qml fills in: the navigation stack, the layer
// that modal dialogs are placed in (inside the zoom wrapper, so they scale)
// and the notice bar.
QtObject {
    id: root
    property var stack: null
    property Item modalHost: null
    property var noticeBar: null
    // The dashboard frame on screen (null when none): pages switch the frame's
    // page with `AppShell.dashboard.selectPage(index)`.
    property var dashboard: null
    // The page types of the routes, by address, once asked for.
    property var pageTypes: ({})

    // Shows a transient notice at the bottom of the window (4 s by default).
    function notify(text, success, durationMs) {
        if (noticeBar)
            noticeBar.show(text, success === true, durationMs === undefined ? 4000 : durationMs)
    }

    // Navigation by route name; `clear` leaves nothing to go back to. A
    // route's page type is loaded off the UI thread the first time (the
    // dashboard's takes tens of milliseconds), then shown.
    function navigate(name, clear, properties) {
        const url = AppRoutes.routes()[name]
        if (!stack || !url)
            return
        const props = Object.assign(AppRoutes.defaults(name), properties || {})
        if (!pageTypes[url])
            pageTypes[url] = Qt.createComponent(url, Component.Asynchronous, root)
        const page = pageTypes[url]
        const show = () => {
            if (page.status === Component.Loading)
                return
            page.statusChanged.disconnect(show)
            if (page.status !== Component.Ready) {
                console.warn("cannot show " + name + ": " + page.errorString())
            } else if (stack) {
                // A whole new stack has nothing to slide from: shown at once.
                if (clear)
                    stack.replace(null, page, props, StackView.Immediate)
                else
                    stack.push(page, props)
            }
        }
        page.statusChanged.connect(show)
        show()
    }
}
