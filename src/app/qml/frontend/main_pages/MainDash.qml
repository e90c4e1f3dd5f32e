import QtQuick
import DartaChalani

PlaceholderPage {
    property int initialIndex: 0
    title: "Dashboard"
}
