import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The entry form of a new record, for either register (`kind`): a
// banner, two cards of inputs (side by side when their area is wider than
// 850) and the save button. The rules live in RecordEntryController.
Rectangle {
    id: page
    property int kind: Register.Darta
    readonly property alias controller: ctl
    readonly property var t: ctl.texts
    readonly property bool sideBySide: cardsArea.width > 850
    readonly property string firstDate: "2070-01-01"
    readonly property string lastDate: "2099-01-01"

    color: WidgetThemes.palette.slate100

    RecordEntryController {
        id: ctl
        services: AppServices
        kind: page.kind
        onNotice: (text, success) => AppShell.notify(text, success)
        onSaved: page._showSuccessAnimation()
    }

    // Opens the picker on today; only a picked date changes the field.
    function _selectDate(field) {
        datePicker.openPicker("", firstDate, lastDate)
    }
    function _showSuccessAnimation() {
        successDialog.open()
    }

    BsDatePicker {
        id: datePicker
        objectName: "datePicker"
        accentColor: ctl.texts.accent
        onPicked: (date) => ctl.setPickedDate(date.year, date.month, date.day)
        // Keyboard focus goes back to the date field, picked or not.
        onClosed: dateInput.input.forceActiveFocus()
    }

    ModalDialog {
        id: successDialog
        objectName: "successDialog"
        title: page.t.successTitle !== "" ? page.t.successTitle : page.t.successText
        closeOnOutsideClick: false
        closeOnEscape: false
        cardWidth: 380
        defaultButton: okButton
        Column {
            width: parent.width
            topPadding: 28
            bottomPadding: 24
            spacing: 14
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96; height: 96; radius: 48
                color: WidgetThemes.palette.green100
                Text {
                    anchors.centerIn: parent
                    text: MaterialIcons.glyph("check_circle")
                    font.family: MaterialIcons.family
                    font.pixelSize: 64
                    color: WidgetThemes.palette.green600
                }
            }
            Label {
                textFormat: Text.PlainText
                visible: page.t.successTitle !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.t.successTitle
                font.pixelSize: 22
                font.bold: true
                color: WidgetThemes.palette.gray900
            }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: page.t.successText
                font.pixelSize: 16
                color: WidgetThemes.palette.gray700
            }
            // The number the server gave the record: the clerk writes it on the letter.
            Label {
                objectName: "savedNumber"
                visible: ctl.savedNumber !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: ctl.savedNumber
                font.pixelSize: 20
                font.bold: true
                color: page.t.accent
            }
            Button {
                id: okButton
                objectName: "successOk"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 160
                text: "OK"
                Accessible.name: "OK"
                Material.background: page.t.accent
                Material.foreground: WidgetThemes.palette.white
                onClicked: {
                    successDialog.close()
                    ctl.clearForm()
                    AppShell.navigate("/dashboard", true, { initialIndex: page.t.viewPage })
                }
            }
            // A receipt for whoever brought the letter: a second choice, OK stays the default.
            Button {
                id: receiptButton
                objectName: "printReceipt"
                visible: page.t.hasReceipt && ctl.savedNumber !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: receiptPrinter.busy ? "छापिँदै (Printing)" : "रसिद छाप्नुहोस् (Print receipt)"
                enabled: !receiptPrinter.busy
                flat: true
                Accessible.name: text
                onClicked: receiptPrinter.printReceiptOf(ctl.savedRecord)
            }
            Label {
                id: receiptNotice
                visible: text.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: WidgetThemes.palette.red600
            }
            PrintController {
                id: receiptPrinter
                services: AppServices
                onNotice: (text, success) => receiptNotice.text = text
            }
        }
    }

    FormScroller {
        id: scroll
        objectName: "formScroller"
        anchors.fill: parent

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 20

            Item { Layout.preferredHeight: 4 }

            // Banner.
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.preferredHeight: 112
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
                        Layout.preferredWidth: 60; Layout.preferredHeight: 60
                        radius: 16
                        color: WidgetThemes.palette.whiteA20
                        Text {
                            anchors.centerIn: parent
                            text: MaterialIcons.glyph(page.t.bannerIcon)
                            font.family: MaterialIcons.family
                            font.pixelSize: 34
                            color: WidgetThemes.palette.white
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: page.t.bannerTitle
                            color: WidgetThemes.palette.white
                            font.pixelSize: 24
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: page.t.bannerSubtitle
                            color: WidgetThemes.palette.gray200
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                        }
                    }
                    Button {
                        id: uploadsButton
                        flat: true
                        Accessible.name: page.t.bannerButtonLabel !== "" ? page.t.bannerButtonLabel
                                                                         : "अपलोड फाइलहरू"
                        contentItem: Row {
                            spacing: 8
                            Text {
                                text: MaterialIcons.glyph("folder_open")
                                font.family: MaterialIcons.family
                                font.pixelSize: 26
                                color: WidgetThemes.palette.white
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                textFormat: Text.PlainText
                                visible: page.t.bannerButtonLabel !== ""
                                text: page.t.bannerButtonLabel
                                color: WidgetThemes.palette.white
                                font.pixelSize: 15
                                font.bold: true
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        background: Rectangle { radius: 12; color: uploadsButton.hovered ? WidgetThemes.palette.whiteA20 : WidgetThemes.palette.whiteA12 }
                        onClicked: AppShell.stack.push(Qt.resolvedUrl("../documents/UploadedFilesScreen.qml"),
                                                       { accent: page.t.accent })
                    }
                }
            }

            // The two cards.
            GridLayout {
                id: cardsArea
                objectName: "cardsArea"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                columns: page.sideBySide ? 2 : 1
                columnSpacing: 20
                rowSpacing: 20

                FormCard {
                    objectName: "firstCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    heading: page.t.firstCardHeading
                    accent: page.t.accent

                    FormInput {
                        objectName: "subjectInput"
                        width: parent.width
                        label: "पत्रको विषय (Subject)"
                        icon: "subject"
                        accent: page.t.accent
                        focusColor: page.t.accentLight
                        text: ctl.subject
                        onTextChanged: if (text !== ctl.subject) ctl.subject = text
                        error: ctl.subjectError
                    }
                    FormInput {
                        width: parent.width
                        label: page.t.partyPlaceholder
                        icon: page.t.partyIcon
                        accent: page.t.accent
                        focusColor: page.t.accentLight
                        text: ctl.receiverInfo
                        onTextChanged: if (text !== ctl.receiverInfo) ctl.receiverInfo = text
                        error: ctl.receiverInfoError
                    }
                    FormDropDown {
                        objectName: "typeInput"
                        width: parent.width
                        label: "कागजातको प्रकार"
                        accent: page.t.accent
                        focusColor: page.t.accentLight
                        model: page.t.documentTypes
                        current: ctl.documentType
                        onChosen: (value) => ctl.documentType = value
                    }
                    FormInput {
                        visible: page.t.hasReceiverName
                        width: parent.width
                        label: "बुझिलिनेको नाम वा शाखा"
                        icon: "person"
                        accent: page.t.accent
                        focusColor: page.t.accentLight
                        text: ctl.receiverName
                        onTextChanged: if (text !== ctl.receiverName) ctl.receiverName = text
                    }
                }

                FormCard {
                    objectName: "secondCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    heading: page.t.secondCardHeading
                    accent: page.t.accent

                    FormInput {
                        id: dateInput
                        objectName: "dateInput"
                        width: parent.width
                        label: page.t.datePlaceholder
                        icon: "calendar_today"
                        accent: page.t.accent
                        focusColor: page.t.accentLight
                        tapOnly: true
                        text: ctl.shownDate
                        error: ctl.dateError
                        onTapped: page._selectDate(dateInput)
                    }
                    AttachmentBox {
                        objectName: "attachmentBox"
                        width: parent.width
                        path: ctl.filePath
                        fileName: ctl.fileName
                        upload: ctl.upload
                        accent: page.t.accent
                        pickTooltip: "फाइल छान्नुहोस्"
                        pickEnabled: !ctl.busy
                        onPick: ctl.pickFile()
                    }
                    FormInput {
                        width: parent.width
                        label: "कैफियत (Remarks)"
                        icon: "comment"
                        lines: 2
                        accent: page.t.accent
                        focusColor: page.t.accentLight
                        text: ctl.remarks
                        onTextChanged: if (text !== ctl.remarks) ctl.remarks = text
                    }
                    FormSwitch {
                        objectName: "confidentialSwitch"
                        width: parent.width
                        title: "गोप्य फाइल (Confidential)"
                        subtitle: page.t.switchSubtitle
                        accent: page.t.accent
                        checked: ctl.confidential
                        enabled: !ctl.busy
                        onToggled: (on) => ctl.confidential = on
                    }
                }
            }

            SaveButton {
                id: saveButton
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.preferredHeight: 56
                label: page.t.saveLabel
                busyLabel: "सुरक्षित गर्दैछ..."
                busy: ctl.busy
                enabled: !ctl.busy
                accent: page.t.accent
                accentLight: page.t.accentLight
                onClicked: page.kind === Register.Chalani ? ctl.saveChalani() : ctl.saveDarta()
            }

            Item { Layout.preferredHeight: 24 }
        }
    }
}
