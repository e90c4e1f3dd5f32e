pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The dashboard's dark side bar: title block, navigation entries, the signed-in
// user with logout, and the collapse strip. 80 wide collapsed, 270 expanded.
Rectangle {
    id: bar
    required property MainDashController controller
    property bool collapsed: true
    signal logoutRequested()

    color: WidgetThemes.lightTheme.primary
    width: collapsed ? 80 : 270
    clip: true
    Behavior on width { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }


    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title block.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 84
            Layout.leftMargin: 18
            Layout.rightMargin: 14
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 12
                color: WidgetThemes.lightTheme.secondary
                MaterialIcon { anchors.centerIn: parent; name: "business"; size: 24; color: WidgetThemes.palette.white }
            }
            Label {
                textFormat: Text.PlainText
                visible: !bar.collapsed
                Layout.fillWidth: true
                text: bar.controller.texts.appTitle
                color: WidgetThemes.palette.white
                font.pixelSize: 15
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: Math.ceil(1 / ZoomController.zoom); color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.08) }

        // Navigation entries (_buildNavTile for each).
        ListView {
            id: nav
            objectName: "navigationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 10
            clip: true
            spacing: 4
            boundsBehavior: Flickable.StopAtBounds
            model: bar.controller.navEntries
            // Every entry is made, so that Tab and the arrow keys reach each one.
            cacheBuffer: 100000
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            // The arrow keys move between entries; Enter or Space opens one.
            function focusEntry(row) {
                const item = nav.itemAtIndex(Math.max(0, Math.min(nav.count - 1, row)))
                if (item)
                    item.forceActiveFocus(Qt.TabFocusReason)
            }
            delegate: ItemDelegate {
                id: tile
                required property var modelData
                required property int index
                readonly property bool selected: modelData.index === bar.controller.selectedIndex
                readonly property color accent: modelData.tone !== "" ? WidgetThemes.tone(modelData.tone) : modelData.accent
                width: nav.width
                height: 52
                padding: 0
                focusPolicy: Qt.StrongFocus
                Accessible.name: modelData.label
                Accessible.role: Accessible.PageTab
                Accessible.selected: selected
                ToolTip.visible: bar.collapsed && (hovered || visualFocus)
                ToolTip.text: modelData.label
                ToolTip.delay: 400
                onClicked: bar.controller.onItemTapped(modelData.index)
                Keys.onReturnPressed: tile.clicked()
                Keys.onEnterPressed: tile.clicked()
                Keys.onUpPressed: nav.focusEntry(index - 1)
                Keys.onDownPressed: nav.focusEntry(index + 1)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Home) { nav.focusEntry(0); event.accepted = true }
                    else if (event.key === Qt.Key_End) { nav.focusEntry(nav.count - 1); event.accepted = true }
                }
                onActiveFocusChanged: if (activeFocus) nav.positionViewAtIndex(index, ListView.Contain)
                background: Rectangle {
                    x: 12
                    width: tile.width - 24
                    height: tile.height
                    radius: 12
                    color: tile.selected ? tile.accent
                                         : (tile.hovered ? WidgetThemes.alpha(WidgetThemes.palette.white, 0.06) : "transparent")
                    // The keyboard's focus ring.
                    Rectangle {
                        objectName: "focusRing"
                        anchors.fill: parent
                        anchors.margins: -1
                        radius: parent.radius + 1
                        color: "transparent"
                        border.width: 2
                        border.color: WidgetThemes.palette.white
                        visible: tile.visualFocus
                    }
                }
                // An id inside makes the content at once rather than deferred; the control's size reads it.
                contentItem: Item { // qmllint disable deferred-property-id
                    Rectangle {
                        id: iconSquare
                        x: bar.collapsed ? (tile.width - width) / 2 : 22
                        anchors.verticalCenter: parent.verticalCenter
                        width: 34
                        height: 34
                        radius: 9
                        color: tile.selected ? WidgetThemes.alpha(WidgetThemes.palette.white, 0.2)
                                             : WidgetThemes.alpha(tile.accent, 0.15)
                        MaterialIcon {
                            anchors.centerIn: parent
                            name: tile.modelData.icon
                            size: 20
                            color: tile.selected ? WidgetThemes.palette.white : tile.accent
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        visible: !bar.collapsed
                        anchors.left: iconSquare.right
                        anchors.leftMargin: 12
                        anchors.right: dot.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.modelData.label
                        color: tile.selected ? WidgetThemes.palette.white : WidgetThemes.alpha(WidgetThemes.palette.white, 0.7)
                        font.pixelSize: 14
                        font.bold: tile.selected
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        id: dot
                        visible: tile.selected && !bar.collapsed
                        anchors.right: parent.right
                        anchors.rightMargin: 26
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: WidgetThemes.palette.white
                    }
                }
            }
        }

        // The signed-in user and logout.
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: Math.ceil(1 / ZoomController.zoom); color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.08) }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            Layout.leftMargin: bar.collapsed ? 18 : 16
            Layout.rightMargin: 10
            spacing: 10
            Rectangle {
                Layout.preferredWidth: 42
                Layout.preferredHeight: 42
                radius: 21
                color: WidgetThemes.alpha(WidgetThemes.lightTheme.secondary, 0.25)
                MaterialIcon { anchors.centerIn: parent; name: "person"; size: 24; color: WidgetThemes.palette.white }
            }
            ColumnLayout {
                visible: !bar.collapsed
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: bar.controller.userName
                    textFormat: Text.PlainText
                    color: WidgetThemes.palette.white
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Label {
                    Layout.fillWidth: true
                    text: bar.controller.userPhone
                    textFormat: Text.PlainText
                    color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.6)
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            ToolButton {
                id: logoutButton
                objectName: "logoutButton"
                visible: !bar.collapsed
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Accessible.name: bar.controller.texts.logout
                ToolTip.visible: hovered
                ToolTip.text: bar.controller.texts.logout
                contentItem: MaterialIcon { name: "logout"; size: 20; color: WidgetThemes.palette.red300 }
                onClicked: bar.logoutRequested()
            }
        }

        // Collapse strip.
        ItemDelegate {
            id: collapseStrip
            objectName: "collapseStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            padding: 0
            Accessible.name: bar.collapsed ? "Expand side bar" : "Collapse side bar"
            background: Rectangle { color: collapseStrip.hovered ? WidgetThemes.alpha(WidgetThemes.palette.white, 0.08) : WidgetThemes.alpha(WidgetThemes.palette.white, 0.04) }
            contentItem: Item {
                MaterialIcon {
                    anchors.centerIn: parent
                    name: bar.collapsed ? "chevron_right" : "chevron_left"
                    size: 24
                    color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.8)
                }
            }
            onClicked: bar.collapsed = !bar.collapsed
        }
    }
}
