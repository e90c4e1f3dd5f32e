pragma ComponentBehavior: Bound
import QtQuick
import DartaChalani

// One record as a card: number badge, subject and date; the counter-party;
// the remarks; the type chip and, with an attachment, the view button.
// Cards are made as the grid scrolls, so a card is kept small: plain texts
// (each named for screen readers as a label would be) placed from the top
// and the bottom edge, rather than labels in nested layouts.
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
    // The family of the view's labels (see RegisterCardGrid.fontFamily).
    property string fontFamily
    readonly property color accent: controller.colour
    readonly property real innerWidth: width - 32

    radius: 16
    color: WidgetThemes.palette.white
    border.color: WidgetThemes.alpha(accent, 0.15)

    // The top row: badge and titles, centred on each other.
    readonly property real topHeight: Math.max(48, titles.height)

    Rectangle {
        x: 16
        y: 16 + (card.topHeight - 48) / 2
        width: 48
        height: 48
        radius: 24
        color: card.accent
        Text {
            x: 4
            y: 4
            width: 40
            height: 40
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: card.shown ? card.number : ""
            color: WidgetThemes.palette.white
            font.family: card.fontFamily
            font.bold: true
            fontSizeMode: Text.Fit
            minimumPixelSize: 9
            font.pixelSize: 15
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Column {
        id: titles
        x: 16 + 48 + 12
        y: 16 + Math.round((card.topHeight - height) / 2)
        width: card.innerWidth - 60
        spacing: 2
        CardText {
            width: titles.width
            text: card.shown ? card.subject : ""
            font.bold: true
            font.pixelSize: 16
            maximumLineCount: 1
            color: WidgetThemes.lightTheme.titleText
        }
        CardText {
            width: titles.width
            text: card.shown ? "मिती: " + card.date : ""
            font.pixelSize: 13
            color: WidgetThemes.lightTheme.bodyMediumText
        }
    }

    Rectangle {
        id: divider
        x: 16
        y: 16 + card.topHeight + 8
        width: card.innerWidth
        height: 1
        color: WidgetThemes.palette.stone130
    }
    CardText {
        id: counterparty
        x: 16
        y: divider.y + divider.height + 8
        width: card.innerWidth
        text: card.shown ? card.controller.texts.counterpartyPrefix + card.receiver : ""
        font.pixelSize: 14
        maximumLineCount: 1
        color: WidgetThemes.lightTheme.bodyText
    }
    CardText {
        x: 16
        y: counterparty.y + counterparty.height + 8
        width: card.innerWidth
        text: card.shown ? "कैफियत: " + card.remarks : ""
        font.pixelSize: 13
        wrapMode: Text.Wrap
        maximumLineCount: 2
        color: WidgetThemes.lightTheme.bodyMediumText
    }

    // The bottom row: the chip at the left, the view button at the right,
    // centred on each other (the row is as high as what it shows). Sizes
    // and places are whole pixels, as a layout would make them.
    readonly property real bottomHeight: hasAttachment ? Math.max(chip.height, viewButton.height)
                                                       : chip.height
    readonly property real bottomTop: 16 + Math.round(height - 32 - bottomHeight)
    RegisterTypeChip {
        id: chip
        x: 16
        y: card.bottomTop + Math.round((card.bottomHeight - height) / 2)
        width: Math.ceil(implicitWidth)
        text: card.shown ? card.documentType : ""
        accent: card.accent
        maxWidth: card.width / 2
        fontFamily: card.fontFamily
    }
    AttachmentViewButton {
        id: viewButton
        x: 16 + Math.round(card.innerWidth - width)
        y: card.bottomTop + Math.round((card.bottomHeight - height) / 2)
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        visible: card.hasAttachment
        reference: card.attachment
        accentColor: card.accent
    }

    component CardText: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: card.fontFamily
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
