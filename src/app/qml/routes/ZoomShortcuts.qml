import QtQuick
import DartaChalani

// Window-wide zoom keys: Ctrl+0 back to the default, Ctrl+= (or Ctrl++) and
// Ctrl+- one slider step, so that a window zoomed too small to read can
// always be brought back without finding the zoom dialog. (A sequence named
// twice, as by StandardKey.ZoomIn beside "Ctrl++", would be ambiguous and
// never fire.)
Item {
    Shortcut {
        sequences: ["Ctrl+0"]
        context: Qt.WindowShortcut
        onActivated: ZoomController.resetZoom()
    }
    Shortcut {
        sequences: ["Ctrl+=", "Ctrl++"]
        context: Qt.WindowShortcut
        onActivated: ZoomController.stepZoom(1)
    }
    Shortcut {
        sequences: ["Ctrl+-"]
        context: Qt.WindowShortcut
        onActivated: ZoomController.stepZoom(-1)
    }
}
