pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The result pane of the Word model page: a hint before any model exists,
// then the ready model with View, Edit in Word and Download.
Rectangle {
    id: pane
    property var controller
    property color kindColour
    property color tint

    radius: 16
    color: WidgetThemes.palette.white
    border.color: WidgetThemes.palette.slate200

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        visible: !pane.controller.hasModel
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96; height: 96; radius: 48
            color: WidgetThemes.palette.slate100
            MaterialIcon { anchors.centerIn: parent; name: "insert_drive_file"; size: 44; color: WidgetThemes.palette.slate400 }
        }
        Label {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "रेकर्ड छानेर पहिले मोडल बनाउनुहोस्"
            font.pixelSize: 16
            color: WidgetThemes.palette.slate500
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14
        visible: pane.controller.hasModel

        Item { Layout.fillHeight: true }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            radius: 48
            color: pane.tint
            MaterialIcon { anchors.centerIn: parent; name: "check_circle"; size: 52; color: pane.kindColour }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "मोडल तयार भयो"
            font.pixelSize: 22
            font.bold: true
            color: pane.kindColour
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "तपाईंको मोडल सफलतापूर्वक तयार भयो।"
            font.pixelSize: 15
            color: WidgetThemes.palette.slate600
        }
        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: [{ "label": "View", "icon": "visibility", "filled": false },
                        { "label": "Edit in Word", "icon": "edit", "filled": false },
                        { "label": "Download", "icon": "download", "filled": true }]
                delegate: Button {
                    id: action
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1 // the three share the row equally
                    enabled: !pane.controller.creating
                    flat: !modelData.filled
                    Accessible.name: modelData.label
                    Material.background: modelData.filled ? pane.kindColour : "transparent"
                    onClicked: modelData.filled ? pane.controller.downloadModel()
                                                : pane.controller.openModel()
                    background: Rectangle {
                        implicitHeight: 44
                        radius: 10
                        color: action.modelData.filled ? pane.kindColour : "transparent"
                        border.color: pane.kindColour
                        border.width: action.modelData.filled ? 0 : 1
                        opacity: action.enabled ? 1 : 0.5
                    }
                    // An id inside makes the content at once rather than deferred; the control's size reads it.
                    contentItem: Item { // qmllint disable deferred-property-id
                        implicitHeight: 40
                        implicitWidth: actionRow.implicitWidth
                        Row {
                            id: actionRow
                            anchors.centerIn: parent
                            spacing: 6
                            MaterialIcon {
                                name: action.modelData.icon
                                size: 18
                                color: action.modelData.filled ? WidgetThemes.palette.white : pane.kindColour
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: action.modelData.label
                                font.bold: true
                                color: action.modelData.filled ? WidgetThemes.palette.white : pane.kindColour
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
    }
}
