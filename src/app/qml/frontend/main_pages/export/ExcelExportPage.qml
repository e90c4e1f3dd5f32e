import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Excel Export"
}
