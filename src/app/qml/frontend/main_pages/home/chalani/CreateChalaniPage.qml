import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Create Chalani"
}
