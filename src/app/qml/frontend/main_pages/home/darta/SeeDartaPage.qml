import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Darta Records"
}
