import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import DartaChalani

// The signed-in user's account details: five rows with their fallbacks, and
// a button back to the home overview. Shows only; makes no request.
Rectangle {
    id: page
    objectName: "profilePage"
    // {user: {...}} or {error: "User data not found"}, from the dashboard.
    property var input: ({})
    // The dashboard's page selection, called with a page index.
    property var selectPage: null
    readonly property alias controller: controller
    color: "#FFF1EF"

    ProfileController {
        id: controller
        input: page.input
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            width: Math.max(0, Math.min(scroller.width - 64, 900))
            x: (scroller.width - width) / 2
            y: 32
            spacing: 20

            // Header card.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 130
                Rectangle { id: headerShape; anchors.fill: parent; radius: 20; visible: false }
                LinearGradient {
                    anchors.fill: parent
                    source: headerShape
                    start: Qt.point(0, 0)
                    end: Qt.point(width, height)
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: "#374151" }
                        GradientStop { position: 1.0; color: "#9CA3AF" }
                    }
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 28
                    spacing: 20
                    Rectangle {
                        Layout.preferredWidth: 68
                        Layout.preferredHeight: 68
                        radius: 34
                        color: Qt.rgba(1, 1, 1, 0.18)
                        MaterialIcon { anchors.centerIn: parent; name: "person"; size: 38; color: "white" }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Label {
                            Layout.fillWidth: true
                            text: "User Profile Details"
                            color: "white"
                            font.pixelSize: 24
                            font.bold: true
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "See your user details"
                            color: Qt.rgba(1, 1, 1, 0.85)
                            font.pixelSize: 15
                        }
                    }
                }
            }

            Label {
                Layout.topMargin: 8
                text: "User Account Detail"
                font.pixelSize: 20
                font.bold: true
                color: "#1A0A0A"
            }

            // Details card.
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: rows.implicitHeight + 16
                radius: 16
                color: "white"
                border.width: 1
                border.color: "#F3D9D3"
                ColumnLayout {
                    id: rows
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 8
                    spacing: 0
                    Repeater {
                        model: controller.rows
                        delegate: ColumnLayout {
                            id: rowItem
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle {
                                visible: rowItem.index > 0
                                Layout.fillWidth: true
                                Layout.leftMargin: 16
                                Layout.rightMargin: 16
                                Layout.preferredHeight: Math.ceil(1 / ZoomController.zoom) // at least one screen pixel
                                color: "#F3E8E5"
                            }
                            // _DetailRowItem
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 64
                                Layout.leftMargin: 16
                                Layout.rightMargin: 20
                                spacing: 14
                                Accessible.role: Accessible.StaticText
                                Accessible.name: rowItem.modelData.label + ": " + rowItem.modelData.value
                                Rectangle {
                                    Layout.preferredWidth: 40
                                    Layout.preferredHeight: 40
                                    radius: 10
                                    color: "#F3F4F6"
                                    MaterialIcon {
                                        anchors.centerIn: parent
                                        name: rowItem.modelData.icon
                                        size: 22
                                        color: "#4B5563"
                                    }
                                }
                                Label {
                                    text: rowItem.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    color: "#6B7280"
                                }
                                Item { Layout.fillWidth: true }
                                Label {
                                    objectName: "profileValue" + rowItem.index
                                    Layout.maximumWidth: rows.width * 0.6
                                    text: rowItem.modelData.value
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    font.bold: true
                                    color: "#1A0A0A"
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignRight
                                }
                            }
                        }
                    }
                }
            }

            Button {
                id: continueButton
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.preferredHeight: 52
                text: "CONTINUE TO DASHBOARD"
                Accessible.name: text
                topInset: 0
                bottomInset: 0
                background: Rectangle {
                    radius: 14
                    color: continueButton.pressed ? "#8B939E" : "#9CA3AF"
                }
                contentItem: Label {
                    text: continueButton.text
                    color: "white"
                    font.bold: true
                    font.pixelSize: 15
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: if (typeof page.selectPage === "function") page.selectPage(0)
            }
        }
    }
}
