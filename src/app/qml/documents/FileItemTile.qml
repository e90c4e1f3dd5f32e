import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// One attachment of the uploaded files page: badge, name, register and
// number, subject, and an open button on the register's gradient. The whole
// row opens the file too.
Item {
    id: tile
    required property int index
    required property string fileName
    required property string numberLine
    required property string subject
    required property int kind // Register.Darta or Register.Chalani
    readonly property color accent: Registers.table(kind).accent
    readonly property color accentLight: Registers.table(kind).accentLight
    signal open()

    height: 92

    BoxShadow {
        target: box
        blur: 10
        offsetY: 2
        radius: box.radius
        color: WidgetThemes.palette.blackA8
    }
    Rectangle {
        id: box
        anchors.fill: parent
        anchors.margins: 2
        radius: 14
        color: WidgetThemes.palette.white
        border.color: WidgetThemes.alpha(tile.accent, 0.18)

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.open()
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                radius: 24
                color: WidgetThemes.alpha(tile.accent, 0.1)
                MaterialIcon { anchors.centerIn: parent; name: "description"; color: tile.accent; size: 26 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: tile.fileName
                    font.bold: true
                    font.pixelSize: 15
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: WidgetThemes.lightTheme.titleText
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: tile.numberLine + "\n" + tile.subject
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: WidgetThemes.lightTheme.bodyMediumText
                }
            }
            AbstractButton {
                id: openButton
                text: "खोल्नुहोस्"
                Accessible.name: text
                Accessible.description: tile.fileName
                padding: 10
                leftPadding: 14
                rightPadding: 14
                contentItem: Row {
                    spacing: 6
                    MaterialIcon { name: "open_in_new"; size: 18; color: WidgetThemes.palette.white }
                    Label { textFormat: Text.PlainText; text: openButton.text; color: WidgetThemes.palette.white; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle {
                    radius: 12
                    opacity: openButton.down ? 0.85 : 1
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: tile.accent }
                        GradientStop { position: 1; color: tile.accentLight }
                    }
                }
                onClicked: tile.open()
            }
        }
    }
}
