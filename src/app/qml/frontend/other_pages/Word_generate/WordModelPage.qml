import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Word Model"
}
