import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Home"
}
