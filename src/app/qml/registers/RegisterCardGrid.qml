pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import DartaChalani

// The card grid of a register view: 1, 2 or 3 columns by the grid's own
// width, cards 1.6 times as wide as high, 16 apart. Cards are made as they
// scroll into view.
Item {
    id: grid
    property RegisterViewController controller
    readonly property int columns: controller.gridColumns(width)
    readonly property real gap: 16
    readonly property real cardWidth: (width - gap * (columns - 1)) / columns
    readonly property real cardHeight: controller.cardHeight(cardWidth)
    readonly property alias view: cards
    // The font family a label has here: cards use plain texts in that family.
    readonly property string fontFamily: fontProbe.font.family
    Label { id: fontProbe; visible: false }
    // The cards' fonts at their sizes, made while the grid is still hidden
    // (a hidden grid's cards show no texts), so that the first switch to the
    // cards does not make them.
    Item {
        visible: false
        Repeater {
            model: [[16, true], [15, true], [14, false], [13, false], [13, true]]
            Text {
                required property var modelData
                text: "बजेट Aa 09"
                font.family: grid.fontFamily
                font.pixelSize: modelData[0]
                font.bold: modelData[1]
            }
        }
    }

    RegisterPlaceKeeper { view: cards; controller: grid.controller }

    GridView {
        id: cards
        objectName: "cardGrid"
        // One gap more than the grid, so that the last column's gap falls
        // outside it and every column is cardWidth wide.
        width: grid.width + grid.gap
        height: grid.height
        clip: true
        cellWidth: grid.cardWidth + grid.gap
        cellHeight: grid.cardHeight + grid.gap
        // Both views keep the model: setting it again would hand pooled
        // delegates back with another record's texts (Qt 6.4).
        model: grid.controller.model
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Item {
            id: cell
            required property var model
            width: cards.cellWidth
            height: cards.cellHeight
            // Cards kept made below (or above) the screen show no texts until
            // they scroll into view, so that a keystroke lays out the texts of
            // the cards on screen alone.
            readonly property bool onScreen: y + height > cards.contentY && y < cards.contentY + cards.height
            RegisterCard {
                width: grid.cardWidth
                height: grid.cardHeight
                controller: grid.controller
                shown: grid.visible && cell.onScreen
                fontFamily: grid.fontFamily
                number: cell.model.number
                subject: cell.model.subject
                receiver: cell.model.receiver
                date: cell.model.date
                documentType: cell.model.documentType
                attachment: cell.model.attachment
                hasAttachment: cell.model.hasAttachment
                remarks: cell.model.remarks
            }
        }
    }
}
