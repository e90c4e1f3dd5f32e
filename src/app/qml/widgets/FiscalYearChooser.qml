import QtQuick
import QtQuick.Controls
import DartaChalani

// The fiscal-year chooser of every list a clerk picks a record from, as the
// register views have it: "सबै (All)", then the years, newest first. The
// owner gives the labels and the chosen index and takes `chosen(index)`.
ComboBox {
    id: chooser
    property var labels: []
    property int chosenIndex: 0
    signal chosen(int index)

    objectName: "fiscalYearChooser"
    implicitWidth: 170
    model: labels
    currentIndex: chosenIndex
    Accessible.name: "आर्थिक वर्ष: " + displayText
    font.pixelSize: 15
    onActivated: index => chooser.chosen(index)
    background: Rectangle {
        radius: 14
        color: WidgetThemes.palette.white
        border.color: WidgetThemes.palette.slate200
        implicitHeight: 46
    }
}
