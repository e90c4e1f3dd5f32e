import QtQuick
import DartaChalani

// One icon of the Material icon font, by its Material name ("dashboard").
Text {
    property string name: ""
    property real size: 24
    text: MaterialIcons.glyph(name)
    font.family: MaterialIcons.family
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
