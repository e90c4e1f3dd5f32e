pragma ComponentBehavior: Bound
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
    readonly property color tint: WidgetThemes.alpha(kindColour, 0.10)

    color: WidgetThemes.lightTheme.scaffoldBackground

    WordModelController {
        id: ctl
        services: AppServices
        onNotice: (text, success) => AppShell.notify(text, success)
    }

    KeepOrReplaceDialog {
        id: question
        controller: ctl
        kindColour: page.kindColour
    }
    // The question follows the controller: opened while a letter waits for
    // an answer, closed by either answer.
    Connections {
        target: ctl
        function onStateChanged() {
            if (ctl.askingKeepOrReplace)
                question.open()
            else
                question.close()
        }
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
                color: WidgetThemes.palette.white
                border.color: WidgetThemes.palette.slate200
                opacity: ctl.creating ? 0.5 : 1
                Row {
                    id: segments
                    anchors.centerIn: parent
                    spacing: 4
                    Repeater {
                        model: [{ "kind": Register.Darta, "label": "दर्ता", "icon": "inbox" },
                                { "kind": Register.Chalani, "label": "चलानी", "icon": "send" }]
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
                            // An id inside makes the content at once rather than deferred; the control's size reads it.
                            contentItem: Item { // qmllint disable deferred-property-id
                                Row {
                                    id: segRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    MaterialIcon {
                                        name: segment.modelData.icon
                                        size: 18
                                        color: segment.selected ? WidgetThemes.palette.white : WidgetThemes.palette.slate600
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Label {
                                        text: segment.modelData.label
                                        font.bold: segment.selected
                                        color: segment.selected ? WidgetThemes.palette.white : WidgetThemes.palette.slate600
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
                color: WidgetThemes.palette.white
                border.color: WidgetThemes.palette.slate200
                clip: true

                LoadStatePane {
                    id: pane
                    anchors.fill: parent
                    load: ctl.load
                    accent: page.kindColour
                    failureColour: WidgetThemes.lightTheme.error
                    retryShown: false // choosing a segment again retries
                    emptyText: "सर्भरमा कुनै रेकर्ड भेटिएन"
                }
                // The search and the fiscal year, as in the register views.
                RowLayout {
                    id: filters
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 8
                    visible: pane.showsList
                    spacing: 8
                    TextField {
                        objectName: "wordModelSearchField"
                        Layout.fillWidth: true
                        placeholderText: "नम्बर वा विषयले खोज्नुहोस् (Search by number or subject)"
                        Accessible.name: placeholderText
                        leftPadding: 40
                        font.pixelSize: 15
                        color: WidgetThemes.lightTheme.bodyText
                        background: Rectangle { radius: 14; color: WidgetThemes.palette.white; border.color: WidgetThemes.palette.slate200; implicitHeight: 46 }
                        onTextChanged: ctl.searchQuery = text
                        MaterialIcon {
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            name: "search"
                            size: 22
                            color: page.kindColour
                        }
                    }
                    FiscalYearChooser {
                        labels: ctl.fiscalYearLabels
                        chosenIndex: ctl.fiscalYearIndex
                        onChosen: index => ctl.fiscalYearIndex = index
                    }
                }
                ListView {
                    id: list
                    objectName: "wordModelRecords"
                    anchors.fill: parent
                    anchors.margins: 8
                    anchors.topMargin: filters.height + 16
                    visible: pane.showsList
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
