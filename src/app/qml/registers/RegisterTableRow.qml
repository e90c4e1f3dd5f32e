pragma ComponentBehavior: Bound
import QtQuick
import DartaChalani

// One row of the register table; the texts come formatted from RegisterModel.
// Rows are made and reused as the table scrolls, so a row is kept small:
// plain texts (each named for screen readers as a label would be) placed at
// the table's column lefts, rather than labels in a row of cells.
Item {
    id: row
    required property int index
    required property string number
    required property string subject
    required property string receiver
    required property string date
    required property string documentType
    required property string financialYear
    required property string attachment
    required property bool hasAttachment
    required property string remarks
    // The table as an Item: typed as RegisterDataTable it would make the two files
    // depend on each other, which QML refuses. qmllint therefore cannot see its
    // columns; the lines that read them say so.
    property Item table
    property color accent

    height: 60
    // Texts only while the table is shown and the row is in its view, so that
    // a keystroke lays out the texts of the rows on screen alone: not those
    // of a hidden table (the cards are shown), nor of the rows kept made
    // below and above the view.
    readonly property bool shown: table.visible && y + height > ListView.view.contentY
                                  && y < ListView.view.contentY + ListView.view.height
    // A row waiting in the reuse pool keeps its last record's texts and its
    // place (the view only stops drawing it); hidden, it is no part of what
    // screen readers find until it is reused.
    ListView.onPooled: visible = false
    ListView.onReused: visible = true

    Rectangle {
        y: row.height - 1
        width: row.width
        height: 1
        color: WidgetThemes.palette.stone120
    }

    Rectangle {
        x: 16
        y: (row.height - height) / 2
        width: Math.min(numberText.implicitWidth + 20, row.table.columnWidths[0] - 24) // qmllint disable type
        height: 28
        radius: 8
        color: WidgetThemes.alpha(row.accent, 0.1)
        Text {
            id: numberText
            width: parent.width
            height: parent.height
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: row.shown ? row.number : ""
            color: row.accent
            font.family: row.table.fontFamily // qmllint disable type
            font.pixelSize: 14
            font.bold: true
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    CellText {
        column: 1
        text: row.shown ? row.subject : ""
        font.bold: true
    }
    CellText {
        column: 2
        text: row.shown ? row.receiver : ""
    }
    CellText {
        column: 3
        text: row.shown ? row.date : ""
        maximumLineCount: 1
    }
    RegisterTypeChip {
        x: row.table.columnLefts[4] + 16 // qmllint disable type
        y: (row.height - height) / 2
        maxWidth: row.table.columnWidths[4] - 24 // qmllint disable type
        fontFamily: row.table.fontFamily // qmllint disable type
        text: row.shown ? row.documentType : ""
        accent: row.accent
    }
    CellText {
        column: 5
        text: row.shown ? row.financialYear : ""
        maximumLineCount: 1
    }
    // Every row has its button, shown only with an attachment: rows are
    // reused as the table scrolls, and a button made and dropped for each
    // row that comes into view would cost more than a frame.
    AttachmentViewButton {
        x: row.table.columnLefts[6] + 8 // qmllint disable type
        y: row.height / 2 - Math.round(height / 2)
        visible: row.hasAttachment
        reference: row.attachment
        accentColor: row.accent
    }
    Text {
        x: row.table.columnLefts[6] + 16 // qmllint disable type
        y: row.height / 2 - Math.round(height / 2)
        textFormat: Text.PlainText
        visible: !row.hasAttachment
        text: "फाइल छैन"
        color: WidgetThemes.palette.grey500
        font.family: row.table.fontFamily // qmllint disable type
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    CellText {
        column: 7
        text: row.shown ? row.remarks : ""
        color: WidgetThemes.palette.grey600
    }

    component CellText: Text {
        property int column
        x: row.table.columnLefts[column] // qmllint disable type
        width: row.table.columnWidths[column] // qmllint disable type
        height: row.height
        textFormat: Text.PlainText
        leftPadding: 16
        rightPadding: 8
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: row.table.fontFamily // qmllint disable type
        font.pixelSize: 14
        color: WidgetThemes.lightTheme.bodyText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
