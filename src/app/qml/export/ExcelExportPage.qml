pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The spreadsheet export page: both registers as an eleven-column table, by
// tab and search, and the download as CSV or XLSX. State and rules:
// ExcelExportController.
Rectangle {
    id: page
    readonly property alias controller: ctl
    readonly property color accent: Registers.table(ctl.kind).accent
    readonly property color accentLight: Registers.table(ctl.kind).accentLight

    color: WidgetThemes.lightTheme.scaffoldBackground

    ExcelExportController {
        id: ctl
        services: AppServices
        shown: page.visible // a hidden page prepares no cells
        onNotice: (text, success) => AppShell.notify(text, success)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        // Header band.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: band.implicitHeight + 40
            radius: 16
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: page.accent }
                GradientStop { position: 1.0; color: page.accentLight }
            }
            RowLayout {
                id: band
                anchors.fill: parent
                anchors.margins: 20
                spacing: 16
                MaterialIcon { name: "table_chart"; size: 40; color: WidgetThemes.palette.white }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: "एक्सेल डेटा निर्यात प्रणाली (Excel Data Export)"
                        font.pixelSize: 22
                        font.bold: true
                        color: WidgetThemes.palette.white
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: "दर्ता र चलानीका टेबल विवरणहरू एक्सेल (.csv/.xlsx) ढाँचामा सिधै आफ्नो कम्प्युटरमा डाउनलोड गर्नुहोस्।"
                        font.pixelSize: 14
                        color: WidgetThemes.palette.slate200
                        wrapMode: Text.WordWrap
                    }
                }
                Button {
                    id: download
                    enabled: !ctl.exporting
                    Accessible.name: ctl.exporting ? "प्रशोधन हुँदैछ..." : "एक्सेल डाउनलोड गर्नुहोस्"
                    onClicked: ctl.exportToExcelCSV()
                    background: Rectangle {
                        implicitHeight: 46
                        radius: 12
                        color: WidgetThemes.palette.white
                        opacity: download.enabled ? 1 : 0.7
                    }
                    // An id inside makes the content at once rather than deferred; the control's size reads it.
                    contentItem: Item { // qmllint disable deferred-property-id
                        implicitWidth: dlRow.implicitWidth + 24
                        implicitHeight: 40
                        Row {
                            id: dlRow
                            anchors.centerIn: parent
                            spacing: 8
                            BusyIndicator {
                                visible: ctl.exporting
                                running: visible
                                width: 22; height: 22
                                Material.accent: page.accent
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            MaterialIcon {
                                visible: !ctl.exporting
                                name: "download"
                                size: 20
                                color: page.accent
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: download.Accessible.name
                                font.bold: true
                                color: page.accent
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }

        // Toolbar: the tabs, the search, the fiscal year, the refresh.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                implicitWidth: tabs.implicitWidth + 8
                implicitHeight: tabs.implicitHeight + 8
                radius: 12
                color: WidgetThemes.palette.white
                border.color: WidgetThemes.palette.slate200
                Row {
                    id: tabs
                    anchors.centerIn: parent
                    spacing: 4
                    Repeater {
                        model: [{ "kind": Register.Darta, "label": "दर्ता" },
                                { "kind": Register.Chalani, "label": "चलानी" }]
                        delegate: AbstractButton {
                            id: tab
                            required property var modelData
                            readonly property bool selected: ctl.kind === modelData.kind
                            implicitWidth: tabLabel.implicitWidth + 40
                            implicitHeight: 40
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData.label
                            Accessible.checkable: true
                            Accessible.checked: selected
                            onClicked: ctl.kind = modelData.kind
                            background: Rectangle {
                                radius: 9
                                color: tab.selected ? WidgetThemes.palette.slate900 : "transparent"
                            }
                            // An id inside makes the content at once rather than deferred; the control's size reads it.
                            contentItem: Label { // qmllint disable deferred-property-id
                                id: tabLabel
                                text: tab.modelData.label
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.bold: tab.selected
                                color: tab.selected ? WidgetThemes.palette.white : WidgetThemes.palette.slate600
                            }
                        }
                    }
                }
            }
            TextField {
                id: search
                Layout.fillWidth: true
                placeholderText: "विषय, दर्ता/चलानी नं वा विवरण खोज्नुहोस्..."
                Accessible.name: placeholderText
                text: ctl.searchText
                onTextChanged: ctl.searchText = text
                leftPadding: 40
                MaterialIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: WidgetThemes.palette.slate500
                }
            }
            // What is exported: the chosen fiscal year's records the search keeps.
            FiscalYearChooser {
                labels: ctl.fiscalYearLabels
                chosenIndex: ctl.fiscalYearIndex
                onChosen: index => ctl.fiscalYearIndex = index
            }
            ToolButton {
                id: refresh
                Accessible.name: "ताजा गर्नुहोस् (Live Refresh)"
                ToolTip.visible: hovered
                ToolTip.text: "ताजा गर्नुहोस् (Live Refresh)"
                contentItem: MaterialIcon { name: "refresh"; size: 24; color: page.accent }
                onClicked: ctl.loadData()
            }
        }

        // The count, and the note on Excel.
        RowLayout {
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                text: "कुल विवरणहरू: " + ctl.count
                font.bold: true
                font.pixelSize: 15
                color: WidgetThemes.lightTheme.titleText
            }
            Item { Layout.fillWidth: true }
            Label {
                textFormat: Text.PlainText
                text: "* Microsoft Excel मा खोल्दा नेपाली अक्षरहरू पूर्ण रूपमा सही देखिनेछ।"
                font.pixelSize: 13
                font.italic: true
                color: WidgetThemes.palette.slate500
            }
        }

        // The table area.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 16
            color: WidgetThemes.palette.white
            border.color: WidgetThemes.palette.slate200
            clip: true

            LoadStatePane {
                id: pane
                anchors.fill: parent
                load: ctl.load
                working: ctl.loading // the shown register's cells
                showsFailure: false // the lists before it stay; a notice tells
                accent: page.accent
                empty: ctl.count === 0
                emptyIcon: "table_view"
                emptyText: "कुनै विवरण उपलब्ध छैन"
            }
            ExportTable {
                anchors.fill: parent
                anchors.margins: 8
                visible: pane.showsList
                controller: ctl
                accent: page.accent
            }
        }
    }
}
