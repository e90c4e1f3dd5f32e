import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Chalani Records"
}
