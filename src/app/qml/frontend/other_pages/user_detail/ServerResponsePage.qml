import QtQuick
import DartaChalani

PlaceholderPage {
    title: "User Profile"
}
