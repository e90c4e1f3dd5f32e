import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Login"
}
