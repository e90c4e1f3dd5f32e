import QtQuick
import DartaChalani

// Tells the controller which row is at the top of a register view as it
// scrolls, and puts the view at the row the controller names after rows
// changed in place (or the new-records chip was pressed).
Item {
    id: keeper
    required property var view // the table's ListView or the cards' GridView
    required property RegisterViewController controller
    property real topOffset: 0       // the table's header, drawn over the rows
    visible: false

    function report() {
        if (!keeper.view.visible) return
        const i = keeper.view.indexAt(1, keeper.view.contentY + keeper.topOffset + 1)
        keeper.controller.firstVisibleRow = i < 0 ? 0 : i
    }

    Connections {
        target: keeper.view
        function onContentYChanged() { keeper.report() }
    }
    Connections {
        target: keeper.controller
        function onPositionAt(row) {
            if (!keeper.view.visible) return
            if (row <= 0) keeper.view.positionViewAtBeginning()
            else keeper.view.positionViewAtIndex(row, ListView.Beginning)
            keeper.report()
        }
    }
}
