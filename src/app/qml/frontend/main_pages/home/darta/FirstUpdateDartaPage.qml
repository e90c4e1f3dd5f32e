import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Update Darta"
}
