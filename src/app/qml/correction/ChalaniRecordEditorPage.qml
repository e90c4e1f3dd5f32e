pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// Correcting one Chalani record: one scrolling column of the number strip,
// three titled section cards and a row of three buttons. No top bar:
// "Cancel" is the way back.
Page {
    id: page
    property string recordJson: ""
    property var afterUpdate: null // run after each successful update
    property var cancel: null      // closes the editor
    property var draft: null       // inputs kept when a save met an ended session
    readonly property alias controller: ctl
    readonly property var t: ctl.texts

    // A function the page's owner passes in (a var property, called when set).
    function _close() { if (cancel) cancel(); else AppShell.stack.pop() } // qmllint disable type

    RecordEditorController {
        id: ctl
        services: AppServices
        kind: Register.Chalani
        recordJson: page.recordJson
        onNotice: (text, success) => AppShell.notify(text, success)
        onUpdated: {
            historyList.refresh()
            if (page.afterUpdate) page.afterUpdate() // qmllint disable type
        }
    }
    Component.onCompleted: if (draft) ctl.restoreDraft(draft)
    // By keyboard: the cursor starts in the first input; Escape closes the editor.
    StackView.onActivated: PageFocus.focusFirstInput(page)
    Keys.onEscapePressed: page._close()

    background: Rectangle { color: WidgetThemes.palette.green50 }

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

    // A titled section card (`_buildSectionCard`).
    component SectionCard: Rectangle {
        id: section
        default property alias content: body.data
        property string title: ""
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 40
        radius: 18
        color: WidgetThemes.palette.white
        border.color: WidgetThemes.palette.emerald100
        Column {
            id: body
            x: 20; y: 20
            width: section.width - 40
            spacing: 18
            Label {
                text: section.title
                font.pixelSize: 17
                font.bold: true
                color: page.t.accent
                bottomPadding: 4
            }
        }
    }

    FormScroller {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            x: 24
            width: scroll.availableWidth - 48
            spacing: 18

            Item { Layout.preferredHeight: 6 }

            NumberStrip {
                Layout.fillWidth: true
                icon: page.t.stripIcon
                text: ctl.numberText
                accent: page.t.accent
            }

            EditorConflictPanel { Layout.fillWidth: true; controller: ctl }

            SectionCard {
                title: "मुख्य विवरण (Main Information)"
                Row {
                    width: parent.width
                    spacing: 16
                    topPadding: 8
                    EditorDateField {
                        width: (parent.width - 16) / 2
                        controller: ctl
                        label: page.t.dateLabel
                        accent: page.t.accent
                    }
                    FormDropDown {
                        width: (parent.width - 16) / 2
                        height: 52
                        floatingLabel: true
                        label: page.t.typeLabel
                        accent: page.t.accent
                        model: page.t.documentTypes
                        current: ctl.type
                        enabled: ctl.typeEnabled
                        onChosen: (value) => ctl.type = value
                    }
                }
                FormInput {
                    width: parent.width
                    floatingLabel: true
                    label: page.t.partyLabel
                    icon: "person"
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
            }

            SectionCard {
                title: "संलग्नक र पहुँच (Attachment & Privacy)"
                AttachmentBox {
                    width: parent.width
                    path: ctl.filePath
                    fileName: ctl.fileName
                    upload: ctl.upload
                    emptyText: page.t.attachmentEmptyText
                    pickTooltip: "फाइल छान्नुहोस्"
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
            }

            SectionCard {
                title: "अन्य विवरण (Additional Notes)"
                FormInput {
                    width: parent.width
                    topPadding: 8
                    floatingLabel: true
                    label: page.t.remarksLabel
                    icon: "comment"
                    lines: 3
                    accent: page.t.accent
                    text: ctl.remarks
                    onTextChanged: if (text !== ctl.remarks) ctl.remarks = text
                }
            }


            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                SaveButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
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
                    Layout.preferredWidth: 1
                    label: "Cancel"
                    iconName: ""
                    outlined: true
                    accent: WidgetThemes.palette.slate500
                    enabled: ctl.actionsEnabled
                    onClicked: page._close()
                }
                SaveButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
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
            SectionCard {
                visible: historyList.visible
                title: ""
                HistoryList {
                    id: historyList
                    width: parent.width
                    kind: Register.Chalani
                    recordJson: page.recordJson
                    accent: page.t.accent
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }
}
