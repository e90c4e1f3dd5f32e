import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The update chooser of one register (`kind`): the records fetched fresh
// from the server, one card each; tapping a card opens the editor above the
// dashboard. `editorUrl` is the register's editor page. A Darta card also
// prints its record's receipt.
Rectangle {
    id: page
    property int kind: Register.Darta
    property url editorUrl
    readonly property alias controller: ctl
    readonly property var t: ctl.texts
    color: WidgetThemes.palette.slate100

    UpdateChooserController {
        id: ctl
        services: AppServices
        kind: page.kind
    }

    function refresh() { ctl.refresh() }

    PrintController {
        id: receiptPrinter
        services: AppServices
        onNotice: (text, success) => receiptNotice.text = text
        onBusyChanged: if (busy) receiptNotice.text = ""
    }

    function _openEditor(row) {
        AppShell.stack.push(page.editorUrl, {
            recordJson: ctl.recordJson(row),
            afterUpdate: page.refresh,
            cancel: function() { AppShell.stack.pop() }
        })
    }

    // An editor whose save met an ended session opens again, filled, once its
    // user has signed in and the dashboard has come to rest.
    property var _keptEditor: ({})
    function _reopenKept() {
        if (!_keptEditor.recordJson || !AppShell.stack || AppShell.stack.busy)
            return
        const kept = _keptEditor
        _keptEditor = ({})
        AppShell.stack.push(page.editorUrl, {
            recordJson: kept.recordJson,
            draft: kept,
            afterUpdate: page.refresh,
            cancel: function() { AppShell.stack.pop() }
        })
    }
    Component.onCompleted: {
        _keptEditor = ctl.takeEditorDraft()
        // Qt.callLater is a function; the Qt 6.4 type files give it as a QJSValue property.
        Qt.callLater(_reopenKept) // qmllint disable type
    }
    Connections {
        target: AppShell.stack
        enabled: !!page._keptEditor.recordJson
        function onBusyChanged() { page._reopenKept() }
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
                    color: WidgetThemes.palette.whiteA20
                    Text {
                        anchors.centerIn: parent
                        text: MaterialIcons.glyph(page.t.chooserIcon)
                        font.family: MaterialIcons.family
                        font.pixelSize: 32
                        color: WidgetThemes.palette.white
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Label {
                        Layout.fillWidth: true
                        text: page.t.chooserTitle
                        color: WidgetThemes.palette.white; font.pixelSize: 24; font.bold: true
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "अभिलेख छनोट गरी विवरण सम्पादन गर्नुहोस्"
                        color: WidgetThemes.palette.gray200; font.pixelSize: 14
                        elide: Text.ElideRight
                    }
                }
                ToolButton {
                    text: MaterialIcons.glyph("refresh")
                    font.family: MaterialIcons.family
                    font.pixelSize: 28
                    Material.foreground: WidgetThemes.palette.white
                    Accessible.name: "ताजा गर्नुहोस् (Refresh)"
                    ToolTip.visible: hovered
                    ToolTip.text: "ताजा गर्नुहोस् (Refresh)"
                    onClicked: page.refresh()
                }
            }
        }

        // Search of number and subject, digits in either script, beside the
        // fiscal year (as in the register views).
        RowLayout {
            Layout.fillWidth: true
            visible: pane.showsList || ctl.searchQuery.length > 0 || ctl.fiscalYearIndex > 0
            spacing: 12
            TextField {
                id: search
                objectName: "chooserSearchField"
                Layout.fillWidth: true
                placeholderText: "नम्बर वा विषयले खोज्नुहोस् (Search by number or subject)"
                Accessible.name: placeholderText
                leftPadding: 44
                rightPadding: 14
                topPadding: 12
                bottomPadding: 12
                font.pixelSize: 15
                color: WidgetThemes.lightTheme.bodyText
                background: Rectangle { radius: 14; color: WidgetThemes.palette.white; border.color: WidgetThemes.palette.slate200 }
                onTextChanged: ctl.searchQuery = text
                MaterialIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 22
                    color: page.t.accent
                }
            }
            FiscalYearChooser {
                labels: ctl.fiscalYearLabels
                chosenIndex: ctl.fiscalYearIndex
                onChosen: index => ctl.fiscalYearIndex = index
            }
        }

        // What came of a receipt: a failure, or the viewer not opening it.
        Label {
            id: receiptNotice
            objectName: "receiptNotice"
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: WidgetThemes.palette.red600
        }

        // Body: loading, failed, empty or listed.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadStatePane {
                id: pane
                objectName: "updateLoadState"
                anchors.fill: parent
                load: ctl.load
                accent: page.t.accent
                failureText: "Failed to load data. Please check your internet connection and try again."
                emptyText: page.t.emptyText
            }

            ListView {
                id: list
                objectName: "recordList"
                anchors.fill: parent
                visible: pane.showsList
                clip: true
                model: ctl
                spacing: 10
                reuseItems: true
                ScrollBar.vertical: ScrollBar {}
                // The list makes its header and rows, and the cards' loaders their icons, in
                // contexts of their own; this file's ids resolve there at run time. qmllint 6.4
                // follows them only in files bound to their components, and bound components
                // are refused by 6.4's list headers and loaders.
                // qmllint disable unqualified
                header: Label {
                    width: list.width
                    bottomPadding: 8
                    text: ctl.countText
                    font.pixelSize: 16
                    font.bold: true
                    color: WidgetThemes.palette.slate900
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
                    // By keyboard: Tab reaches the card, Enter or Space opens it.
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: card.clicked()
                    Keys.onEnterPressed: card.clicked()
                    onClicked: page._openEditor(index)
                    background: Rectangle {
                        radius: 14
                        color: card.hovered ? WidgetThemes.palette.slate50 : WidgetThemes.palette.white
                        border.color: card.visualFocus ? page.t.accent : WidgetThemes.palette.slate200
                        border.width: card.visualFocus ? 2 : 1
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
                                color: WidgetThemes.palette.white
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
                                font.pixelSize: 16; font.bold: true; color: WidgetThemes.palette.slate900
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: card.numberLine
                                textFormat: Text.PlainText
                                font.pixelSize: 13; color: WidgetThemes.palette.slate500
                                elide: Text.ElideRight
                            }
                        }
                        CardReceiptButton {
                            visible: page.t.hasReceipt
                            printer: receiptPrinter
                            accentColor: page.t.accent
                            onClicked: receiptPrinter.printReceiptOfJson(ctl.recordJson(card.index))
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
            // The parent is the card's Loader, which carries the reference.
            reference: parent ? parent.reference : "" // qmllint disable type
            accentColor: page.t.accent
        }
    }
    Component {
        id: noteIcon
        Text {
            text: MaterialIcons.glyph("edit_note")
            font.family: MaterialIcons.family
            font.pixelSize: 26
            color: page.t.accent
            Accessible.ignored: true
        }
    }
    // qmllint enable unqualified
}
