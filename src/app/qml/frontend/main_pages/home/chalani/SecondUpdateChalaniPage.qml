import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Edit Chalani"
}
