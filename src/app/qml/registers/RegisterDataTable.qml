import QtQuick
import QtQuick.Controls
import DartaChalani

// The eight-column register table. At least as wide as the window less 320
// (the window's own width, not divided by the zoom), and as its region;
// scrolls both ways. Rows are made as they scroll into view.
Item {
    id: dataTable
    property RegisterViewController controller
    readonly property var baseWidths: [110, 272, 212, 130, 130, 110, 140, 192]
    readonly property real naturalWidth: baseWidths.reduce((a, b) => a + b, 0)
    readonly property real tableWidth: Math.max(controller.tableWidth(Window.width, naturalWidth), width - 2)
    readonly property real extra: (tableWidth - naturalWidth) / baseWidths.length
    readonly property alias rows: list
    function columnWidth(i) { return baseWidths[i] + extra }
    // Each column's width and left edge, read by every row's cells.
    readonly property var columnWidths: baseWidths.map(w => w + extra)
    readonly property var columnLefts: {
        const lefts = [];
        let x = 0;
        for (const w of columnWidths) {
            lefts.push(x);
            x += w;
        }
        return lefts;
    }
    // The font family a label has here: rows use plain texts in that family.
    readonly property string fontFamily: fontProbe.font.family
    Label { id: fontProbe; visible: false }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: WidgetThemes.palette.white
        border.color: WidgetThemes.alpha(dataTable.controller.colour, 0.12)
    }

    RegisterPlaceKeeper { view: list; controller: dataTable.controller; topOffset: 52 }

    Flickable {
        id: sideways
        objectName: "tableScroller"
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        contentWidth: dataTable.tableWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

        ListView {
            id: list
            objectName: "tableRows"
            width: dataTable.tableWidth
            height: sideways.height
            clip: true
            // Both views keep the model: setting it again would hand pooled
            // delegates back with another record's texts (Qt 6.4).
            model: dataTable.controller.model
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            headerPositioning: ListView.OverlayHeader
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            // Spare rows for the first long scroll. A step of up to a page
            // and both caches (a longer one jumps, handing every row back
            // first) reuses rows that have scrolled out; before any have,
            // the reuse pool is empty and the step makes all its rows at
            // once, over a frame. So once rows are shown, the cache is
            // widened by that much until the rows are made (cache rows are
            // made asynchronously, in slices between frames), then narrowed
            // again, which puts them in the pool. A new size drops the pool.
            readonly property int baseCache: 320
            property bool makingSpares: false
            property bool sparesMade: false
            readonly property bool wantsSpares: !sparesMade && visible && count > 0 && height > 0
            cacheBuffer: makingSpares ? 3 * baseCache + height : baseCache
            onWantsSparesChanged: if (wantsSpares) spareRows.restart()
            onWidthChanged: sparesMade = false
            onHeightChanged: sparesMade = false

            Timer {
                id: spareRows
                interval: 100
                repeat: true
                property int made: 0
                onTriggered: {
                    const made = list.contentItem.children.length;
                    if (!list.makingSpares) {
                        list.makingSpares = true;
                    } else if (made === spareRows.made) {
                        list.makingSpares = false;
                        list.sparesMade = true;
                        stop();
                    }
                    spareRows.made = made;
                }
            }

            // The list makes its header and rows in contexts of its own; this file's ids
            // resolve there at run time. qmllint 6.4 follows them only in files bound to their
            // components, and bound components are refused by 6.4's list headers and loaders.
            // qmllint disable unqualified
            header: Rectangle {
                z: 2
                width: list.width
                height: 52
                color: WidgetThemes.palette.white
                Rectangle {
                    anchors.fill: parent
                    color: dataTable.controller.colour
                    opacity: 0.05
                }
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: [dataTable.controller.texts.numberHeading, "विषय (Subject)",
                            dataTable.controller.texts.counterpartyHeading, dataTable.controller.texts.dateHeading,
                            "प्रकार", "आर्थिक वर्ष", "संलग्न फाइल", "कैफियत"]
                        delegate: Label {
                            required property string modelData
                            required property int index
                            width: dataTable.columnWidth(index)
                            height: 52
                            leftPadding: 16
                            rightPadding: 8
                            verticalAlignment: Text.AlignVCenter
                            text: modelData
                            font.bold: true
                            font.pixelSize: 14
                            color: dataTable.controller.colour
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            delegate: RegisterTableRow {
                width: list.width
                table: dataTable
                accent: dataTable.controller.colour
            }
            // qmllint enable unqualified
        }
    }
}
