import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// One record as a card: number badge, subject and date; the counter-party;
// the remarks; the type chip and, with an attachment, the view button.
Rectangle {
    id: card
    property RegisterViewController controller
    property string number
    property string subject
    property string receiver
    property string date
    property string documentType
    property string attachment
    property bool hasAttachment
    property string remarks
    // Cards of a hidden grid keep following the model but show no texts, so
    // that a keystroke in the table does not lay out the cards' texts too.
    property bool shown: true
    readonly property color accent: controller.colour

    radius: 16
    color: "white"
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.15)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                radius: 24
                color: card.accent
                Label {
                    textFormat: Text.PlainText
                    anchors.fill: parent
                    anchors.margins: 4
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: card.shown ? card.number : ""
                    color: "white"
                    font.bold: true
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 9
                    font.pixelSize: 15
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.shown ? card.subject : ""
                    font.bold: true
                    font.pixelSize: 16
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: WidgetThemes.lightTheme.titleText
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.shown ? "मिती: " + card.date : ""
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    color: WidgetThemes.lightTheme.bodyMediumText
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: "#EEE4E2"
        }

        Label {

            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: card.shown ? card.controller.texts.counterpartyPrefix + card.receiver : ""
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
            color: WidgetThemes.lightTheme.bodyText
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: card.shown ? "कैफियत: " + card.remarks : ""
            font.pixelSize: 13
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: WidgetThemes.lightTheme.bodyMediumText
        }

        Item { Layout.fillHeight: true; Layout.fillWidth: true }

        RowLayout {
            Layout.fillWidth: true
            RegisterTypeChip {
                text: card.shown ? card.documentType : ""
                accent: card.accent
                maxWidth: card.width / 2
            }
            Item { Layout.fillWidth: true }
            AttachmentViewButton {
                visible: card.hasAttachment
                reference: card.attachment
                accentColor: card.accent
            }
        }
    }
}
