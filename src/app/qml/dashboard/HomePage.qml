pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import DartaChalani

// The home overview: banner with "Live Refresh", the two register counts and
// the system state, and ten shortcut cards that switch the dashboard's page.
Rectangle {
    id: page
    objectName: "homePage"
    // The dashboard's page selection, called with a page index.
    property var selectPage: null
    readonly property alias controller: controller
    readonly property alias gridColumns: grid.columns
    // Where the keyboard starts when the overview opens: the first shortcut card.
    readonly property Item firstFocus: {
        for (let i = 0; i < grid.children.length; ++i)
            if (grid.children[i].cardIndex === 0)
                return grid.children[i]
        return null
    }
    color: WidgetThemes.lightTheme.scaffoldBackground

    // Scrolls the overview so that `item` is wholly in view.
    function showItem(item) {
        const p = item.mapToItem(scroller.contentItem, 0, 0)
        if (p.y < scroller.contentY)
            scroller.contentY = Math.max(0, p.y - 16)
        else if (p.y + item.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height,
                                         p.y + item.height - scroller.height + 16)
    }

    HomeController {
        id: controller
        services: AppServices
    }

    component SummaryStatCard: Rectangle {
        id: stat
        property string title
        property string value
        property string icon
        property color accent
        radius: 16
        color: WidgetThemes.palette.white
        border.width: 1
        border.color: WidgetThemes.lightTheme.cardBorder
        implicitHeight: 96
        Accessible.role: Accessible.StaticText
        Accessible.name: title + " " + value
        RowLayout {
            anchors.fill: parent
            anchors.margins: 18
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 52
                Layout.preferredHeight: 52
                radius: 14
                color: WidgetThemes.alpha(stat.accent, 0.12)
                MaterialIcon { anchors.centerIn: parent; name: stat.icon; size: 26; color: stat.accent }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    Layout.fillWidth: true
                    text: stat.title
                    font.pixelSize: 13
                    color: WidgetThemes.lightTheme.bodyMediumText
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    text: stat.value
                    font.pixelSize: 26
                    font.bold: true
                    color: WidgetThemes.lightTheme.textOnSurface
                    elide: Text.ElideRight
                }
            }
        }
    }

    component ActionMenuCard: ItemDelegate {
        id: action
        property string title
        property string subtitle
        property string iconName
        property color iconBackground
        property color iconColor
        property var tapAction: null
        property int cardIndex: -1 // its place among the cards
        padding: 0
        focusPolicy: Qt.StrongFocus
        Accessible.name: title
        Accessible.role: Accessible.Button
        // A function the tile's owner passes in (a var property).
        onClicked: if (typeof tapAction === "function") tapAction() // qmllint disable type
        Keys.onReturnPressed: action.clicked()
        Keys.onEnterPressed: action.clicked()
        // A card reached by Tab scrolls into view.
        onActiveFocusChanged: if (activeFocus) page.showItem(action)
        background: Rectangle {
            radius: 16
            color: action.hovered ? WidgetThemes.palette.warm25 : WidgetThemes.palette.white
            border.width: action.visualFocus ? 2 : 1
            border.color: action.visualFocus ? WidgetThemes.lightTheme.secondary
                        : (action.hovered ? WidgetThemes.palette.peach300 : WidgetThemes.lightTheme.cardBorder)
        }
        contentItem: RowLayout {
            spacing: 14
            Item { Layout.preferredWidth: 4 }
            Rectangle {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                radius: 12
                color: action.iconBackground
                MaterialIcon { anchors.centerIn: parent; name: action.iconName; size: 24; color: action.iconColor }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    Layout.fillWidth: true
                    text: action.title
                    font.pixelSize: 15
                    font.bold: true
                    color: WidgetThemes.lightTheme.textOnSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Label {
                    Layout.fillWidth: true
                    text: action.subtitle
                    font.pixelSize: 12
                    color: WidgetThemes.lightTheme.bodyMediumText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
            }
            MaterialIcon { name: "arrow_forward_ios"; size: 16; color: WidgetThemes.palette.stone400 }
            Item { Layout.preferredWidth: 6 }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            x: 28
            y: 28
            width: Math.max(0, scroller.width - 56)
            spacing: 24

            // Banner.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 150
                Rectangle { id: bannerShape; anchors.fill: parent; radius: 20; visible: false }
                LinearGradient {
                    anchors.fill: parent
                    source: bannerShape
                    start: Qt.point(0, 0)
                    end: Qt.point(width, height)
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: WidgetThemes.lightTheme.primary }
                        GradientStop { position: 1.0; color: WidgetThemes.palette.red900 }
                    }
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 28
                    spacing: 20
                    Rectangle {
                        Layout.preferredWidth: 64
                        Layout.preferredHeight: 64
                        radius: 16
                        color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.12)
                        MaterialIcon { anchors.centerIn: parent; name: "business"; size: 34; color: WidgetThemes.palette.white }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            Layout.fillWidth: true
                            text: "कार्य सम्पादन व्यवस्थापन प्रणाली"
                            color: WidgetThemes.palette.white
                            font.pixelSize: 24
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "दर्ता र चलानी पत्र-पत्रिका तथा कागजातहरूको सुरक्षित अभिलेख र एक्सेल डाटा व्यवस्थापन।"
                            color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.78)
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    Button {
                        id: refreshButton
                        text: "Live Refresh"
                        Accessible.name: text
                        icon.source: ""
                        leftPadding: 16
                        rightPadding: 18
                        contentItem: Row {
                            spacing: 8
                            MaterialIcon { anchors.verticalCenter: parent.verticalCenter; name: "refresh"; size: 20; color: WidgetThemes.palette.red900 }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: refreshButton.text
                                color: WidgetThemes.palette.red900
                                font.bold: true
                                font.pixelSize: 14
                            }
                        }
                        background: Rectangle {
                            implicitHeight: 44
                            radius: 12
                            color: refreshButton.pressed ? WidgetThemes.palette.peach100 : WidgetThemes.palette.white
                        }
                        onClicked: controller.fetchCounts()
                    }
                }
            }

            // Counts.
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                SummaryStatCard {
                    objectName: "dartaCount"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: "कुल दर्ता (Darta)"
                    value: controller.dartaValue
                    icon: "folder_open"
                    accent: WidgetThemes.lightTheme.secondary
                }
                SummaryStatCard {
                    objectName: "chalaniCount"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: "कुल चलानी (Chalani)"
                    value: controller.chalaniValue
                    icon: "send"
                    accent: WidgetThemes.palette.red900
                }
                SummaryStatCard {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: "प्रणाली स्थिति"
                    value: "सक्रिय (Online)"
                    icon: "check_circle"
                    accent: WidgetThemes.palette.success
                }
            }

            Label {
                text: "मुख्य कार्यहरू (Quick Actions)"
                font.pixelSize: 20
                font.bold: true
                color: WidgetThemes.lightTheme.textOnSurface
            }

            // Shortcut cards: cells of width/height 2.2, 16 apart. The grid's
            // width is the column's alone (not its cards' sum, which follows
            // from it), and never below zero, so that a page still being
            // sized cannot make the two chase each other.
            Grid {
                id: grid
                objectName: "shortcutGrid"
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                columns: controller.gridColumns(width)
                columnSpacing: 16
                rowSpacing: 16
                readonly property real cellWidth: Math.max(0, (width - (columns - 1) * columnSpacing) / columns)
                Repeater {
                    model: controller.shortcuts
                    delegate: ActionMenuCard {
                        required property var modelData
                        required property int index
                        cardIndex: index
                        width: grid.cellWidth
                        height: grid.cellWidth / 2.2
                        title: modelData.title
                        subtitle: modelData.subtitle
                        iconName: modelData.icon
                        iconColor: modelData.tone !== "" ? WidgetThemes.tone(modelData.tone) : modelData.accent
                        iconBackground: WidgetThemes.alpha(iconColor, 0.12)
                        tapAction: function() {
                            if (typeof page.selectPage === "function") page.selectPage(modelData.target)
                        }
                    }
                }
            }
        }
    }
}
