pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import DartaChalani

// The record's history under the editor's inputs (a server that keeps it):
// newest first, each entry when (BS), who and what changed, as plain text.
Column {
    id: root
    objectName: "historyList"
    property string recordJson: ""
    property int kind: Register.Darta
    property color accent: Registers.darta.accent
    readonly property alias controller: history
    // Loads again, after an update.
    function refresh() { history.refresh() }

    visible: history.offered
    spacing: 8

    RecordHistoryController {
        id: history
        services: AppServices
        kind: root.kind
        recordJson: root.recordJson
    }

    Label {
        text: "इतिहास (History)"
        font.pixelSize: 16
        font.bold: true
        color: root.accent
    }
    Label {
        visible: history.load.state !== ListLoad.Ready
        width: root.width
        text: history.load.state === ListLoad.Loading ? "..."
              : history.load.state === ListLoad.Failed ? history.load.failure
              : history.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: WidgetThemes.palette.slate500
    }
    Repeater {
        model: history.load.state === ListLoad.Ready ? history.rows : []
        delegate: Rectangle {
            id: entry
            required property var modelData
            required property int index
            objectName: "historyEntry" + index
            width: root.width
            height: entryText.implicitHeight + 20
            radius: 10
            color: WidgetThemes.palette.slate50
            border.color: WidgetThemes.palette.slate200
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.when + ", " + modelData.who + ": " + modelData.what
            Column {
                id: entryText
                x: 12; y: 10
                width: entry.width - 24
                spacing: 2
                Label {
                    width: parent.width
                    text: entry.modelData.when + "  ·  " + entry.modelData.who
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.bold: true
                    color: WidgetThemes.lightTheme.bodyText
                }
                Label {
                    width: parent.width
                    text: entry.modelData.what
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: WidgetThemes.palette.slate600
                }
            }
        }
    }
}
