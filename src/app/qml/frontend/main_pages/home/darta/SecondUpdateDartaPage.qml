import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Edit Darta"
}
