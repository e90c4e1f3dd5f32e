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

    color: "#0D0505"
    width: collapsed ? 80 : 270
    clip: true
    Behavior on width { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

    readonly property bool nepali: LanguageController.isNepali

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
                color: "#EA3A00"
                MaterialIcon { anchors.centerIn: parent; name: "business"; size: 24; color: "white" }
            }
            Label {
                visible: !bar.collapsed
                Layout.fillWidth: true
                text: (LanguageController.isNepali ? "दर्ता चलानी व्यवस्थापन प्रणाली" : "Darta Chalani Management System")
                color: "white"
                font.pixelSize: 15
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: Math.ceil(1 / ZoomController.zoom); color: Qt.rgba(1, 1, 1, 0.08) }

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
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: ItemDelegate {
                id: tile
                required property var modelData
                readonly property bool selected: modelData.index === bar.controller.selectedIndex
                readonly property color accent: modelData.accent
                width: nav.width
                height: 52
                padding: 0
                Accessible.name: modelData.label
                Accessible.role: Accessible.PageTab
                Accessible.selected: selected
                ToolTip.visible: bar.collapsed && hovered
                ToolTip.text: modelData.label
                ToolTip.delay: 400
                onClicked: bar.controller._onItemTapped(modelData.index)
                background: Rectangle {
                    x: 12
                    width: tile.width - 24
                    height: tile.height
                    radius: 12
                    color: tile.selected ? tile.accent
                                         : (tile.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent")
                }
                contentItem: Item {
                    Rectangle {
                        id: iconSquare
                        x: bar.collapsed ? (tile.width - width) / 2 : 22
                        anchors.verticalCenter: parent.verticalCenter
                        width: 34
                        height: 34
                        radius: 9
                        color: tile.selected ? Qt.rgba(1, 1, 1, 0.2)
                                             : Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.15)
                        MaterialIcon {
                            anchors.centerIn: parent
                            name: tile.modelData.icon
                            size: 20
                            color: tile.selected ? "white" : tile.accent
                        }
                    }
                    Label {
                        visible: !bar.collapsed
                        anchors.left: iconSquare.right
                        anchors.leftMargin: 12
                        anchors.right: dot.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.modelData.label
                        color: tile.selected ? "white" : Qt.rgba(1, 1, 1, 0.7)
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
                        color: "white"
                    }
                }
            }
        }

        // The signed-in user and logout.
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: Math.ceil(1 / ZoomController.zoom); color: Qt.rgba(1, 1, 1, 0.08) }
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
                color: Qt.rgba(0xEA / 255, 0x3A / 255, 0, 0.25)
                MaterialIcon { anchors.centerIn: parent; name: "person"; size: 24; color: "white" }
            }
            ColumnLayout {
                visible: !bar.collapsed
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: bar.controller.userName
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Label {
                    Layout.fillWidth: true
                    text: bar.controller.userPhone
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.6)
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
                Accessible.name: (LanguageController.isNepali ? "लगआउट" : "Logout")
                ToolTip.visible: hovered
                ToolTip.text: (LanguageController.isNepali ? "लगआउट" : "Logout")
                contentItem: MaterialIcon { name: "logout"; size: 20; color: "#FCA5A5" }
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
            background: Rectangle { color: collapseStrip.hovered ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.04) }
            contentItem: Item {
                MaterialIcon {
                    anchors.centerIn: parent
                    name: bar.collapsed ? "chevron_right" : "chevron_left"
                    size: 24
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
            }
            onClicked: bar.collapsed = !bar.collapsed
        }
    }
}
