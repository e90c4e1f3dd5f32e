pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The header panel of a register view: register icon, title and subtitle,
// the count, "Refresh", the search box, the fiscal-year chooser, newest or
// oldest first and the table/cards selector.
Rectangle {
    id: header
    property RegisterViewController controller

    PrintController {
        id: printer
        services: AppServices
        onNotice: (text, success) => printNotice.text = text
        onBusyChanged: if (busy) printNotice.text = ""
    }
    // Narrow (a small screen, a large zoom): the title row's buttons show
    // their icons only, and narrower still the search row's too; their texts
    // are in tooltips (and read by screen readers), so that the titles and
    // the search box keep their room.
    readonly property bool compact: width < 760
    readonly property bool tight: width < 700
    radius: 18
    implicitHeight: column.implicitHeight + 36
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: header.controller.colour }
        GradientStop { position: 1; color: header.controller.colourLight }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 52
                Layout.preferredHeight: 52
                radius: 26
                color: WidgetThemes.palette.whiteA20
                MaterialIcon {
                    anchors.centerIn: parent
                    name: header.controller.texts.viewIcon
                    color: WidgetThemes.palette.white
                    size: 28
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                ElidedLabel {
                    objectName: "viewTitle"
                    Layout.fillWidth: true
                    text: header.controller.texts.title
                    color: WidgetThemes.palette.white
                    font.pixelSize: 22
                    font.bold: true
                }
                ElidedLabel {
                    objectName: "viewSubtitle"
                    Layout.fillWidth: true
                    text: header.controller.texts.subtitle
                    color: WidgetThemes.palette.whiteA90
                    font.pixelSize: 14
                }
            }
            // Shown of all, as the search and the fiscal year narrow the view.
            Label {
                objectName: "recordCount"
                visible: text.length > 0
                text: header.controller.countText
                textFormat: Text.PlainText
                color: WidgetThemes.palette.white
                font.pixelSize: 18
                font.bold: true
                Accessible.name: text
                leftPadding: 12
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                background: Rectangle { radius: 12; color: WidgetThemes.palette.whiteA20 }
            }
            Button {
                id: refreshButton
                text: "ताजा गर्नुहोस् (Refresh)"
                flat: true
                Accessible.name: text
                contentItem: Row {
                    spacing: 6
                    MaterialIcon { name: "refresh"; size: 20; color: WidgetThemes.palette.white }
                    Label { textFormat: Text.PlainText; visible: !header.compact; text: refreshButton.text; color: WidgetThemes.palette.white; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle {
                    radius: 12
                    color: refreshButton.down ? WidgetThemes.palette.whiteA33 : (refreshButton.hovered ? WidgetThemes.palette.whiteA27 : WidgetThemes.palette.whiteA20)
                }
                ToolTip.visible: header.compact && hovered
                ToolTip.text: text
                onClicked: header.controller.refresh()
            }
            // The book of what the view shows, written off the UI thread, then opened.
            Button {
                id: printButton
                objectName: "printRegisterButton"
                visible: !printer.busy
                enabled: header.controller.countText.length > 0
                text: header.controller.nepaliDigits ? "रजिस्टर छाप्नुहोस् (PDF)" : "Print register (PDF)"
                flat: true
                Accessible.name: text
                contentItem: Row {
                    spacing: 6
                    MaterialIcon { name: "print"; size: 20; color: WidgetThemes.palette.white }
                    Label { textFormat: Text.PlainText; visible: !header.compact; text: printButton.text; color: WidgetThemes.palette.white; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle {
                    radius: 12
                    color: printButton.down ? WidgetThemes.palette.whiteA33 : (printButton.hovered ? WidgetThemes.palette.whiteA27 : WidgetThemes.palette.whiteA20)
                }
                ToolTip.visible: header.compact && hovered
                ToolTip.text: text
                onClicked: printer.printView(header.controller)
            }
            ProgressBar {
                visible: printer.busy
                Layout.preferredWidth: 140
                value: printer.progress
                Accessible.name: "छापिँदै (Printing)"
            }
            Button {
                visible: printer.busy
                text: "रद्द (Cancel)"
                flat: true
                Accessible.name: text
                onClicked: printer.cancel()
            }
        }
        Label {
            id: printNotice
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: WidgetThemes.palette.white
            font.bold: true
        }

        // The search box keeps room to type in: when the row is too narrow
        // for it and the controls beside it, the controls wrap to a row of
        // their own (a Flow: it lays out again whenever a width changes).
        Flow {
            id: searchRow
            objectName: "searchRow"
            readonly property real minimumSearchWidth: 280
            readonly property bool wrapped: width < minimumSearchWidth + spacing + controls.implicitWidth
            Layout.fillWidth: true
            spacing: 12

            // The box, centred on the controls' height when beside them.
            Item {
                width: searchRow.wrapped ? searchRow.width
                                         : searchRow.width - searchRow.spacing - controls.implicitWidth
                height: searchRow.wrapped ? search.implicitHeight
                                          : Math.max(search.implicitHeight, controls.implicitHeight)
                TextField {
                    id: search
                    objectName: "searchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    clip: true
                    placeholderText: header.controller.texts.searchHint
                    Accessible.name: placeholderText
                    leftPadding: 44
                    rightPadding: clearButton.visible ? 44 : 14
                    topPadding: 12
                    bottomPadding: 12
                    font.pixelSize: 15
                    color: WidgetThemes.lightTheme.bodyText
                    background: Rectangle { radius: 14; color: WidgetThemes.palette.white }
                    onTextChanged: header.controller.searchQuery = text
                    MaterialIcon {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "search"
                        size: 22
                        color: header.controller.colour
                    }
                    ToolButton {
                        id: clearButton
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: header.controller.searchQuery.length > 0
                        Accessible.name: "Clear search"
                        contentItem: MaterialIcon { name: "close"; size: 20; color: WidgetThemes.lightTheme.bodyMediumText }
                        onClicked: search.text = ""
                    }
                }
            }

            RowLayout {
                id: controls
                objectName: "searchRowControls"
                spacing: 12
                width: implicitWidth
                height: implicitHeight

                ComboBox {
                    id: yearChooser
                    objectName: "fiscalYearChooser"
                    Layout.preferredWidth: 170
                    model: header.controller.fiscalYearLabels
                    currentIndex: header.controller.fiscalYearIndex
                    Accessible.name: "आर्थिक वर्ष: " + displayText
                    font.pixelSize: 15
                    onActivated: index => header.controller.fiscalYearIndex = index
                    background: Rectangle { radius: 14; color: WidgetThemes.palette.white; implicitHeight: 46 }
                }

                Button {
                    id: orderButton
                    objectName: "orderButton"
                    flat: true
                    text: header.controller.newestFirst ? "नयाँ पहिले (Newest first)" : "पुरानो पहिले (Oldest first)"
                    Accessible.name: text
                    contentItem: Row {
                        spacing: 6
                        MaterialIcon {
                            name: header.controller.newestFirst ? "arrow_downward" : "arrow_upward"
                            size: 20; color: WidgetThemes.palette.white
                        }
                        Label { textFormat: Text.PlainText; visible: !header.tight; text: orderButton.text; color: WidgetThemes.palette.white; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                    }
                    ToolTip.visible: header.tight && hovered
                    ToolTip.text: text
                    background: Rectangle {
                        radius: 12
                        color: orderButton.down ? WidgetThemes.palette.whiteA33 : (orderButton.hovered ? WidgetThemes.palette.whiteA27 : WidgetThemes.palette.whiteA20)
                    }
                    onClicked: header.controller.newestFirst = !header.controller.newestFirst
                }

                // Two segments, exactly one selected: mirrors isTableView.
                Rectangle {
                    radius: 14
                    color: WidgetThemes.palette.whiteA15
                    implicitWidth: segments.implicitWidth + 8
                    implicitHeight: segments.implicitHeight + 8
                    Row {
                        id: segments
                        anchors.centerIn: parent
                        spacing: 4
                        Repeater {
                            model: [
                                { label: "टेबल (Table)", icon: "table_chart", table: true },
                                { label: "कार्ड (Grid)", icon: "grid_view", table: false }
                            ]
                            delegate: AbstractButton {
                                id: segment
                                required property var modelData
                                readonly property bool selected: header.controller.isTableView === modelData.table
                                text: modelData.label
                                Accessible.name: text
                                Accessible.role: Accessible.RadioButton
                                padding: 10
                                contentItem: Row {
                                    spacing: 6
                                    MaterialIcon {
                                        name: segment.modelData.icon; size: 20
                                        color: segment.selected ? header.controller.colour : WidgetThemes.palette.white
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        visible: !header.tight
                                        text: segment.text
                                        font.bold: true
                                        color: segment.selected ? header.controller.colour : WidgetThemes.palette.white
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                                background: Rectangle {
                                    radius: 10
                                    color: segment.selected ? WidgetThemes.palette.white : (segment.hovered ? WidgetThemes.palette.whiteA13 : "transparent")
                                }
                                ToolTip.visible: header.tight && hovered
                                ToolTip.text: text
                                onClicked: header.controller.isTableView = modelData.table
                            }
                        }
                    }
                }
            }
        }
    }
}
