import QtQuick
import QtQuick.Controls

// The vertical scroller of the record forms. A press-and-drag with the mouse
// moves it, as in the lists; Qt Quick Controls' ScrollView keeps mouse drags
// from its Flickable, so the forms use a Flickable of their own. Its single
// child sets the content height; `availableWidth` is what the child may fill.
Flickable {
    id: scroller
    readonly property real availableWidth: width
    contentWidth: width
    contentHeight: contentItem.childrenRect.height
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    clip: true
    ScrollBar.vertical: ScrollBar {}
}
