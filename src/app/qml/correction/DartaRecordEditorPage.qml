import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// Correcting one Darta record: the inputs card (three fifths, scrolling) and
// the actions card (two fifths) side by side at every width, under a top bar
// whose back arrow closes the editor at any time.
Page {
    id: page
    property string recordJson: ""
    property var afterUpdate: null // run after each successful update
    property var cancel: null      // closes the editor
    property var draft: null       // inputs kept when a save met an ended session
    readonly property alias controller: ctl
    readonly property var t: ctl.texts

    function _showSnack(message, success) { AppShell.notify(message, success) }
    // A function the page's owner passes in (a var property, called when set).
    function _close() { if (cancel) cancel(); else AppShell.stack.pop() } // qmllint disable type

    RecordEditorController {
        id: ctl
        services: AppServices
        kind: Register.Darta
        recordJson: page.recordJson
        onNotice: (text, success) => page._showSnack(text, success)
        onUpdated: {
            historyList.refresh()
            if (page.afterUpdate) page.afterUpdate() // qmllint disable type
        }
    }
    Component.onCompleted: if (draft) ctl.restoreDraft(draft)
    // By keyboard: the cursor starts in the first input; Escape closes the editor.
    StackView.onActivated: PageFocus.focusFirstInput(page)
    Keys.onEscapePressed: page._close()

    background: Rectangle { color: WidgetThemes.palette.slate100 }

    // The letter's question before it replaces a file it did not write.
    KeepOrReplaceDialog {
        id: letterQuestion
        controller: ctl
        kindColour: page.t.accent
    }
    Connections {
        target: ctl
        function onKeepOrReplaceChanged() {
            if (ctl.askingKeepOrReplace)
                letterQuestion.open()
            else
                letterQuestion.close()
        }
    }

    header: ToolBar {
        Material.background: page.t.accent
        Material.foreground: WidgetThemes.palette.white
        height: 60
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            spacing: 8
            ToolButton {
                text: MaterialIcons.glyph("arrow_back")
                font.family: MaterialIcons.family
                font.pixelSize: 26
                Accessible.name: "Back"
                onClicked: page._close()
            }
            Label {
                Layout.fillWidth: true
                text: page.t.editorTitle
                font.pixelSize: 20
                font.bold: true
                color: WidgetThemes.palette.white
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        NumberStrip {
            Layout.fillWidth: true
            icon: page.t.stripIcon
            text: ctl.numberText
            accent: page.t.accent
        }

        EditorConflictPanel { Layout.fillWidth: true; controller: ctl }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 20

            // Inputs.
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 3
                radius: 18
                color: WidgetThemes.palette.white
                border.color: WidgetThemes.palette.slate200
                FormScroller {
                    id: inputsScroll
                    anchors.fill: parent
                    anchors.margins: 4
                    contentWidth: availableWidth
                    clip: true
                    Column {
                        x: 16
                        width: inputsScroll.availableWidth - 32
                        topPadding: 22
                        bottomPadding: 16
                        spacing: 18
                        EditorDateField {
                            width: parent.width
                            controller: ctl
                            label: page.t.dateLabel
                            accent: page.t.accent
                        }
                        FormInput {
                            width: parent.width
                            floatingLabel: true
                            label: page.t.partyLabel
                            icon: "business"
                            accent: page.t.accent
                            text: ctl.party
                            onTextChanged: if (text !== ctl.party) ctl.party = text
                            error: ctl.partyError
                        }
                        FormInput {
                            width: parent.width
                            floatingLabel: true
                            label: page.t.subjectLabel
                            icon: "subject"
                            accent: page.t.accent
                            text: ctl.subject
                            onTextChanged: if (text !== ctl.subject) ctl.subject = text
                            error: ctl.subjectError
                        }
                        FormDropDown {
                            width: parent.width
                            floatingLabel: true
                            label: page.t.typeLabel
                            accent: page.t.accent
                            model: page.t.documentTypes
                            current: ctl.type
                            enabled: ctl.typeEnabled
                            onChosen: (value) => ctl.type = value
                        }
                        FormInput {
                            width: parent.width
                            floatingLabel: true
                            label: page.t.receiverLabel
                            icon: "person"
                            accent: page.t.accent
                            text: ctl.receiverName
                            onTextChanged: if (text !== ctl.receiverName) ctl.receiverName = text
                        }
                        FormInput {
                            width: parent.width
                            floatingLabel: true
                            label: page.t.remarksLabel
                            icon: "comment"
                            lines: 3
                            accent: page.t.accent
                            text: ctl.remarks
                            onTextChanged: if (text !== ctl.remarks) ctl.remarks = text
                        }
                        AttachmentBox {
                            width: parent.width
                            label: "संलग्न फाइल"
                            path: ctl.filePath
                            fileName: ctl.fileName
                            upload: ctl.upload
                            emptyText: page.t.attachmentEmptyText
                            accent: page.t.accent
                            pickEnabled: ctl.pickEnabled
                            onPick: ctl.pickFile()
                        }
                        FormSwitch {
                            width: parent.width
                            title: page.t.switchTitle
                            accent: page.t.accent
                            checked: ctl.confidential
                            enabled: ctl.switchEnabled
                            onToggled: (on) => ctl.confidential = on
                        }
                        HistoryList {
                            id: historyList
                            width: parent.width
                            recordJson: page.recordJson
                            accent: page.t.accent
                        }
                    }
                }
            }

            // Actions.
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 2
                radius: 18
                color: WidgetThemes.palette.white
                border.color: WidgetThemes.palette.slate200
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 12
                    RowLayout {
                        spacing: 12
                        Rectangle {
                            Layout.preferredWidth: 44; Layout.preferredHeight: 44
                            radius: 12
                            color: WidgetThemes.alpha(page.t.accent, 0.1)
                            Text {
                                anchors.centerIn: parent
                                text: MaterialIcons.glyph("settings")
                                font.family: MaterialIcons.family
                                font.pixelSize: 24
                                color: page.t.accent
                            }
                        }
                        Column {
                            Label { text: "Actions"; font.pixelSize: 18; font.bold: true; color: WidgetThemes.palette.slate900 }
                            Label { text: "Choose an action below"; font.pixelSize: 13; color: WidgetThemes.palette.slate500 }
                        }
                    }
                    Item { Layout.fillHeight: true }
                    SaveButton {
                        Layout.fillWidth: true
                        label: page.t.letterLabel
                        busyLabel: page.t.letterBusyLabel
                        busy: ctl.generating
                        iconName: "description"
                        outlined: true
                        accent: page.t.accent
                        enabled: ctl.actionsEnabled
                        onClicked: ctl.generateModel()
                    }
                    SaveButton {
                        Layout.fillWidth: true
                        label: "Cancel"
                        iconName: "close"
                        outlined: true
                        accent: WidgetThemes.palette.slate500
                        enabled: ctl.actionsEnabled
                        onClicked: page._close()
                    }
                    SaveButton {
                        Layout.fillWidth: true
                        label: page.t.updateLabel
                        busyLabel: "Updating..."
                        busy: ctl.saving
                        iconName: "save"
                        accent: page.t.accent
                        accentLight: page.t.accentLight
                        enabled: ctl.actionsEnabled
                        onClicked: ctl.save()
                    }
                }
            }
        }
    }
}
