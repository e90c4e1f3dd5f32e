pragma ComponentBehavior: Bound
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
    color: WidgetThemes.palette.warm50

    ProfileController {
        id: controller
        input: page.input
        services: AppServices
        onLocalCopyCleared: (text, success) => AppShell.notify(text, success)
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
                        GradientStop { position: 0.0; color: WidgetThemes.palette.gray700 }
                        GradientStop { position: 1.0; color: WidgetThemes.palette.gray400 }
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
                        color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.18)
                        MaterialIcon { anchors.centerIn: parent; name: "person"; size: 38; color: WidgetThemes.palette.white }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Label {
                            Layout.fillWidth: true
                            text: "User Profile Details"
                            color: WidgetThemes.palette.white
                            font.pixelSize: 24
                            font.bold: true
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "See your user details"
                            color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.85)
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
                color: WidgetThemes.lightTheme.textOnSurface
            }

            // Details card.
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: rows.implicitHeight + 16
                radius: 16
                color: WidgetThemes.palette.white
                border.width: 1
                border.color: WidgetThemes.palette.stone200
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
                                color: WidgetThemes.palette.stone100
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
                                    color: WidgetThemes.palette.gray100
                                    MaterialIcon {
                                        anchors.centerIn: parent
                                        name: rowItem.modelData.icon
                                        size: 22
                                        color: WidgetThemes.palette.gray600
                                    }
                                }
                                Label {
                                    text: rowItem.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    color: WidgetThemes.palette.gray500
                                }
                                Item { Layout.fillWidth: true }
                                Label {
                                    objectName: "profileValue" + rowItem.index
                                    Layout.maximumWidth: rows.width * 0.6
                                    text: rowItem.modelData.value
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    font.bold: true
                                    color: WidgetThemes.lightTheme.textOnSurface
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
                    color: continueButton.pressed ? WidgetThemes.palette.gray450 : WidgetThemes.palette.gray400
                }
                contentItem: Label {
                    text: continueButton.text
                    color: WidgetThemes.palette.white
                    font.bold: true
                    font.pixelSize: 15
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                // A function the dashboard passes in (a var property).
                onClicked: if (typeof page.selectPage === "function") page.selectPage(DashPage.Home) // qmllint disable type
            }

            ClearCopyButton {
                Layout.fillWidth: true
                onClicked: controller.clearLocalCopy()
            }

            PasswordCard {
                visible: controller.passwordOffered
                Layout.fillWidth: true
                controller: page.controller
            }
        }
    }
}
