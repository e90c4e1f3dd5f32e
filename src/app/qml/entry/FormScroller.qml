import QtQuick
import QtQuick.Controls

// The vertical scroller of the record forms. A press-and-drag with the mouse
// moves it, as in the lists; Qt Quick Controls' ScrollView keeps mouse drags
// from its Flickable, so the forms use a Flickable of their own. Its single
// child sets the content height; `availableWidth` is what the child may fill.
Flickable {
    id: scroller
    readonly property real availableWidth: width
    readonly property Item _content: contentItem.children.length > 0 ? contentItem.children[0] : null
    contentWidth: width
    contentHeight: _content ? _content.y + _content.height : 0
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    clip: true
    ScrollBar.vertical: ScrollBar {}
}
