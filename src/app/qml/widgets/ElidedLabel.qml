import QtQuick
import QtQuick.Controls

// A one-line label cut with an ellipsis when it does not fit; its whole text
// is then shown in a tooltip on hover (and read by screen readers).
Label {
    id: label
    elide: Text.ElideRight
    maximumLineCount: 1
    textFormat: Text.PlainText
    Accessible.name: text

    // What the tooltip shows: the whole text, when it is cut.
    readonly property string toolTipText: truncated ? text : ""

    HoverHandler { id: hover }
    ToolTip.visible: label.truncated && hover.hovered
    ToolTip.text: label.toolTipText
    ToolTip.delay: 400
}
