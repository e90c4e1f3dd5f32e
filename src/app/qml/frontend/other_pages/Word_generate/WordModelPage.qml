import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The Word model page: choose a register and a record, make its letter
// ("model"), then open it or save a copy. State and rules: WordModelController.
Rectangle {
    id: page
    readonly property alias controller: ctl
    readonly property color kindColour: ctl.kindColour
    readonly property color tint: Qt.rgba(kindColour.r, kindColour.g, kindColour.b, 0.10)

    color: WidgetThemes.lightTheme.scaffoldBackground

    WordModelController {
        id: ctl
        services: AppServices
        onNotice: (text, success) => AppShell.notify(text, success)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        // Header: icon, title and the register switch.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            MaterialIcon { name: "description"; size: 32; color: page.kindColour }
            Label {
                Layout.fillWidth: true
                text: "DOCX मोडल बनाउनुहोस्"
                font.pixelSize: 22
                font.bold: true
                color: WidgetThemes.lightTheme.titleText
                elide: Text.ElideRight
            }
            Rectangle {
                implicitWidth: segments.implicitWidth + 8
                implicitHeight: segments.implicitHeight + 8
                radius: 12
                color: "white"
                border.color: "#E2E8F0"
                opacity: ctl.creating ? 0.5 : 1
                Row {
                    id: segments
                    anchors.centerIn: parent
                    spacing: 4
                    Repeater {
                        model: [{ "kind": true, "label": "दर्ता", "icon": "inbox" },
                                { "kind": false, "label": "चलानी", "icon": "send" }]
                        delegate: AbstractButton {
                            id: segment
                            required property var modelData
                            readonly property bool selected: ctl.kind === modelData.kind
                            enabled: !ctl.creating
                            checkable: false
                            implicitWidth: segRow.implicitWidth + 32
                            implicitHeight: 40
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: modelData.label
                            Accessible.checkable: true
                            Accessible.checked: selected
                            onClicked: ctl.chooseKind(modelData.kind)
                            background: Rectangle {
                                radius: 9
                                color: segment.selected ? page.kindColour : "transparent"
                            }
                            contentItem: Item {
                                Row {
                                    id: segRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    MaterialIcon {
                                        name: segment.modelData.icon
                                        size: 18
                                        color: segment.selected ? "white" : "#475569"
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Label {
                                        text: segment.modelData.label
                                        font.bold: segment.selected
                                        color: segment.selected ? "white" : "#475569"
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // The two panes: records (five parts) and result (four parts).
        Item {
            id: panes
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property real gap: 16
            readonly property real unit: (width - gap) / 9

            Rectangle {
                id: listPane
                x: 0
                width: panes.unit * 5
                height: parent.height
                radius: 16
                color: "white"
                border.color: "#E2E8F0"
                clip: true

                BusyIndicator {
                    anchors.centerIn: parent
                    visible: ctl.listState === WordModelController.Loading
                    running: visible
                    Material.accent: page.kindColour
                    Accessible.name: "Loading"
                }
                Label {
                    anchors.centerIn: parent
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    visible: ctl.listState === WordModelController.Error
                             || ctl.listState === WordModelController.Empty
                    text: ctl.listState === WordModelController.Error ? ctl.loadError : "सर्भरमा कुनै रेकर्ड भेटिएन"
                    textFormat: Text.PlainText
                    color: ctl.listState === WordModelController.Error
                           ? WidgetThemes.lightTheme.error : WidgetThemes.lightTheme.bodyMediumText
                    font.pixelSize: 16
                }
                ListView {
                    id: list
                    objectName: "wordModelRecords"
                    anchors.fill: parent
                    anchors.margins: 8
                    visible: ctl.listState === WordModelController.List
                    model: ctl.records
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: WordModelRecordRow {
                        width: ListView.view.width
                        controller: ctl
                        kindColour: page.kindColour
                        tint: page.tint
                    }
                }
            }

            WordModelResult {
                x: listPane.width + panes.gap
                width: panes.unit * 4
                height: parent.height
                controller: ctl
                kindColour: page.kindColour
                tint: page.tint
            }
        }
    }
}
