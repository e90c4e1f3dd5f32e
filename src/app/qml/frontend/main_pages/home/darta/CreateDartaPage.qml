import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Create Darta"
}
