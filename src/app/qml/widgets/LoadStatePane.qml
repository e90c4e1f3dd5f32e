import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import DartaChalani

// What a list page shows in place of its list: a spinner while its load
// runs, the failure (with Retry where the page has one) when it failed, and
// the empty state when there is nothing to list. Hidden once there is a list.
Item {
    id: pane
    property ListLoad load: null
    property color accent: Registers.darta.accent
    // The failure as the page words it; the load's own text by default.
    property string failureText: load ? load.failure : ""
    property bool failureIcon: false
    property color failureColour: WidgetThemes.lightTheme.bodyText
    property bool retryShown: true
    property string emptyText: ""
    property string emptyIcon: ""
    // The page's own emptiness (a search that matches nothing) counts too.
    property bool empty: load !== null && load.state === ListLoad.Empty
    // And its own work after the load (preparing what it lists) counts as loading.
    property bool working: false
    // false: a failed load leaves the page's previous list (the page tells of
    // the failure itself), which is shown, or the empty state.
    property bool showsFailure: true

    readonly property bool loading: load === null || load.state === ListLoad.Loading || working
    readonly property bool failed: showsFailure && !loading && load.state === ListLoad.Failed
    readonly property bool showsEmpty: !loading && !failed && empty
    readonly property bool showsList: !loading && !failed && !empty

    visible: !showsList

    BusyIndicator {
        anchors.centerIn: parent
        visible: pane.loading
        running: visible
        Material.accent: pane.accent
        Accessible.name: "Loading"
    }

    Column {
        objectName: "loadFailure"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 520)
        spacing: 14
        visible: pane.failed
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: pane.failureIcon
            name: "error_outline"
            size: 56
            color: WidgetThemes.lightTheme.error
        }
        Label {
            width: parent.width
            text: pane.failureText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: 16
            color: pane.failureColour
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: pane.retryShown
            text: "Retry"
            Material.background: pane.accent
            Material.foreground: WidgetThemes.palette.white
            Accessible.name: text
            contentItem: Row {
                spacing: 8
                MaterialIcon { name: "refresh"; size: 20; color: WidgetThemes.palette.white }
                Label {
                    text: "Retry"
                    color: WidgetThemes.palette.white
                    font.bold: true
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onClicked: if (pane.load) pane.load.retry()
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 520)
        spacing: 12
        visible: pane.showsEmpty
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: pane.emptyIcon !== ""
            name: pane.emptyIcon
            size: 64
            color: WidgetThemes.lightTheme.bodyMediumText
        }
        Label {
            objectName: "emptyMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: pane.emptyText
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: WidgetThemes.lightTheme.bodyMediumText
        }
    }
}
