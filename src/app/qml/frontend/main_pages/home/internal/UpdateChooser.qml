import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The update chooser of one register (`isChalani`): the records fetched fresh
// from the server, one card each; tapping a card opens the editor above the
// dashboard. `editorUrl` is the register's editor page.
Rectangle {
    id: page
    property bool isChalani: false
    property url editorUrl
    readonly property alias controller: ctl
    readonly property var t: ctl.texts
    color: "#F1F5F9"

    UpdateChooserController {
        id: ctl
        services: AppServices
        isChalani: page.isChalani
    }
    Component.onCompleted: ctl._loadRecords()

    function _refresh() { ctl._refresh() }

    function _openEditor(row) {
        AppShell.stack.push(page.editorUrl, {
            recordJson: ctl.recordJson(row),
            afterUpdate: page._refresh,
            cancel: function() { AppShell.stack.pop() }
        })
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20

        // Banner.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 100
            radius: 20
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: page.t.accent }
                GradientStop { position: 1; color: page.t.accentLight }
            }
            RowLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 16
                Rectangle {
                    Layout.preferredWidth: 58; Layout.preferredHeight: 58
                    radius: 16
                    color: "#33FFFFFF"
                    Text {
                        anchors.centerIn: parent
                        text: RecordFormIcons.glyph(page.t.chooserIcon)
                        font.family: RecordFormIcons.family
                        font.pixelSize: 32
                        color: "white"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Label {
                        Layout.fillWidth: true
                        text: page.t.chooserTitle
                        color: "white"; font.pixelSize: 24; font.bold: true
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "अभिलेख छनोट गरी विवरण सम्पादन गर्नुहोस्"
                        color: "#E5E7EB"; font.pixelSize: 14
                        elide: Text.ElideRight
                    }
                }
                ToolButton {
                    text: RecordFormIcons.glyph("refresh")
                    font.family: RecordFormIcons.family
                    font.pixelSize: 28
                    Material.foreground: "white"
                    Accessible.name: "Refresh"
                    ToolTip.visible: hovered
                    ToolTip.text: "Refresh"
                    onClicked: page._refresh()
                }
            }
        }

        // Body: loading, failed, empty or listed.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: visible
                visible: ctl.state === UpdateChooserController.Loading
                Material.accent: page.t.accent
                Accessible.name: "Loading"
            }

            Column {
                id: errorPanel
                objectName: "updateErrorPanel"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 520)
                spacing: 16
                visible: ctl.state === UpdateChooserController.Failed
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Failed to load data. Please check your internet connection and try again."
                    font.pixelSize: 16
                    color: "#374151"
                }
                Button {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: RecordFormIcons.glyph("refresh") + "  Retry"
                    font.pixelSize: 15
                    Accessible.name: "Retry"
                    Material.background: page.t.accent
                    Material.foreground: "white"
                    contentItem: Row {
                        spacing: 8
                        Text {
                            text: RecordFormIcons.glyph("refresh")
                            font.family: RecordFormIcons.family
                            font.pixelSize: 20; color: "white"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label { text: "Retry"; color: "white"; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                    }
                    onClicked: page._refresh()
                }
            }

            Label {
                anchors.centerIn: parent
                visible: ctl.state === UpdateChooserController.Empty
                text: page.t.emptyText
                font.pixelSize: 16
                color: "#6B7280"
            }

            ListView {
                id: list
                objectName: "recordList"
                anchors.fill: parent
                visible: ctl.state === UpdateChooserController.Listed
                clip: true
                model: ctl
                spacing: 10
                reuseItems: true
                ScrollBar.vertical: ScrollBar {}
                header: Label {
                    width: list.width
                    bottomPadding: 8
                    text: ctl.countText
                    font.pixelSize: 16
                    font.bold: true
                    color: "#0F172A"
                }
                delegate: ItemDelegate {
                    id: card
                    required property int index
                    required property string number
                    required property string subject
                    required property string numberLine
                    required property string attachedFile
                    required property bool hasAttachment
                    width: list.width - 12
                    height: 76
                    Accessible.name: subject
                    onClicked: page._openEditor(index)
                    background: Rectangle {
                        radius: 14
                        color: card.hovered ? "#F8FAFC" : "white"
                        border.color: "#E2E8F0"
                    }
                    contentItem: RowLayout {
                        spacing: 14
                        Rectangle {
                            Layout.preferredWidth: 48; Layout.preferredHeight: 48
                            radius: 12
                            color: page.t.accent
                            Label {
                                anchors.fill: parent
                                anchors.margins: 2
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                fontSizeMode: Text.Fit
                                minimumPixelSize: 9
                                text: card.number
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 16
                                font.bold: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Label {
                                Layout.fillWidth: true
                                text: card.subject
                                textFormat: Text.PlainText
                                font.pixelSize: 16; font.bold: true; color: "#0F172A"
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: card.numberLine
                                textFormat: Text.PlainText
                                font.pixelSize: 13; color: "#64748B"
                                elide: Text.ElideRight
                            }
                        }
                        Loader {
                            sourceComponent: card.hasAttachment ? viewButton : noteIcon
                            property string reference: card.attachedFile
                        }
                    }
                }
            }
        }
    }

    Component {
        id: viewButton
        AttachmentViewButton {
            reference: parent ? parent.reference : ""
            accentColor: page.t.accent
        }
    }
    Component {
        id: noteIcon
        Text {
            text: RecordFormIcons.glyph("edit_note")
            font.family: RecordFormIcons.family
            font.pixelSize: 26
            color: page.t.accent
            Accessible.ignored: true
        }
    }
}
