import QtQuick
import QtQuick.Controls
import DartaChalani

// The document type list of the record forms: the current choice with a
// leading icon, in the look of FormInput. `floatingLabel` keeps the label on
// the border (the editors); otherwise the label is only the accessible name.
Item {
    id: root
    property string label: ""
    property string icon: "description"
    property color accent: Registers.darta.accent
    // The focus border, the second accent colour as in FormInput.
    property color focusColor: accent
    property var model: []
    property string current: ""
    property bool floatingLabel: false
    signal chosen(string value)

    implicitHeight: 52

    ComboBox {
        id: box
        anchors.fill: parent
        model: root.model
        currentIndex: Math.max(0, root.model.indexOf(root.current))
        leftPadding: 48
        topInset: 0
        bottomInset: 0
        font.pixelSize: 15
        Accessible.name: root.label
        onActivated: (index) => root.chosen(root.model[index])
        background: Rectangle {
            radius: 12
            color: WidgetThemes.palette.slate50
            border.width: box.activeFocus ? 1.5 : 1
            border.color: box.activeFocus ? root.focusColor : WidgetThemes.palette.slate300
        }
    }
    Text {
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        text: MaterialIcons.glyph(root.icon)
        font.family: MaterialIcons.family
        font.pixelSize: 22
        color: root.enabled ? root.accent : WidgetThemes.palette.gray400
        Accessible.ignored: true
    }
    Label {
        visible: root.floatingLabel
        x: 12
        y: -height / 2
        leftPadding: 4
        rightPadding: 4
        text: root.label
        font.pixelSize: 12
        color: WidgetThemes.palette.gray500
        background: Rectangle { color: WidgetThemes.palette.white }
    }
}
