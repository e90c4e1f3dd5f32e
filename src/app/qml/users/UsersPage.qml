import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The office's users (dashboard index 11, for administrators on a server
// that offers users): the table, "Add user", and per user edit,
// disable (asked first)/enable and "Reset password". Names and numbers from the server are
// shown as plain text.
Rectangle {
    id: page
    objectName: "usersPage"
    readonly property alias controller: ctl
    color: WidgetThemes.lightTheme.scaffoldBackground

    UsersController {
        id: ctl
        services: AppServices
        onNotice: (text, success) => AppShell.notify(text, success)
    }

    // Column widths: name, phone, department, ward, administrator, disabled, actions.
    readonly property var widths: [0.17, 0.12, 0.15, 0.06, 0.09, 0.09, 0.32]
    function colWidth(i) { return Math.floor(table.width * widths[i]) }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: "प्रयोगकर्ता व्यवस्थापन (Users)"
                font.pixelSize: 22
                font.bold: true
                color: WidgetThemes.lightTheme.titleText
            }
            Button {
                objectName: "usersRefresh"
                text: "ताजा गर्नुहोस् (Refresh)"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                flat: true
                onClicked: ctl.refresh()
            }
            Button {
                objectName: "addUser"
                text: "प्रयोगकर्ता थप्नुहोस् (Add user)"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                highlighted: true
                Material.background: WidgetThemes.lightTheme.secondary
                enabled: ctl.load.state !== ListLoad.Failed
                onClicked: formDialog.openFor(null)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: WidgetThemes.lightTheme.cardRadius
            color: WidgetThemes.lightTheme.cardColor
            border.color: WidgetThemes.palette.slate200

            ListView {
                id: table
                objectName: "usersTable"
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                visible: pane.showsList
                model: ctl.users
                headerPositioning: ListView.OverlayHeader
                // The list makes its header and rows in contexts of its own; this file's ids
                // resolve there at run time. qmllint 6.4 follows them only in files bound to their
                // components, and bound components are refused by 6.4's list headers and loaders.
                // qmllint disable unqualified
                header: Rectangle {
                    width: table.width
                    height: 44
                    z: 2
                    color: WidgetThemes.palette.slate100
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: ["नाम (Name)", "फोन (Phone)", "शाखा (Department)", "वडा (Ward)",
                                    "प्रशासक (Admin)", "निष्क्रिय (Disabled)", ""]
                            Label {
                                required property string modelData
                                required property int index
                                width: page.colWidth(index)
                                height: parent.height
                                leftPadding: 8
                                verticalAlignment: Text.AlignVCenter
                                text: modelData
                                font.bold: true
                                elide: Text.ElideRight
                                color: WidgetThemes.palette.slate600
                            }
                        }
                    }
                }
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    width: table.width
                    height: 52
                    color: index % 2 ? WidgetThemes.palette.slate50 : WidgetThemes.palette.white
                    opacity: modelData.isDisabled ? 0.7 : 1.0
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: [row.modelData.name, row.modelData.phone, row.modelData.department,
                                    row.modelData.ward, row.modelData.admin, row.modelData.disabled]
                            Label {
                                required property var modelData
                                required property int index
                                width: page.colWidth(index)
                                height: parent.height
                                leftPadding: 8
                                verticalAlignment: Text.AlignVCenter
                                text: modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: WidgetThemes.lightTheme.bodyText
                            }
                        }
                        Row {
                            width: page.colWidth(6)
                            height: parent.height
                            spacing: 2
                            Button {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "सम्पादन (Edit)"
                                font.capitalization: Font.MixedCase
                                flat: true
                                Accessible.name: text + " " + row.modelData.name
                                onClicked: formDialog.openFor(row.modelData)
                            }
                            Button {
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.isDisabled ? "सक्रिय गर्नुहोस् (Enable)"
                                                               : "निष्क्रिय गर्नुहोस् (Disable)"
                                font.capitalization: Font.MixedCase
                                flat: true
                                enabled: !ctl.busy && !row.modelData.isSelf
                                Accessible.name: text + " " + row.modelData.name
                                // Disabling ends the user's sessions: asked first.
                                onClicked: row.modelData.isDisabled
                                           ? ctl.setDisabled(row.modelData.id, false)
                                           : disableDialog.openFor(row.modelData)
                            }
                            Button {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "पासवर्ड रिसेट (Reset password)"
                                font.capitalization: Font.MixedCase
                                flat: true
                                Accessible.name: text + " " + row.modelData.name
                                onClicked: resetDialog.openFor(row.modelData)
                            }
                        }
                    }
                }
                // qmllint enable unqualified
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            }

            LoadStatePane {
                id: pane
                anchors.fill: parent
                load: ctl.load
                accent: WidgetThemes.lightTheme.secondary
                emptyText: "कुनै प्रयोगकर्ता छैन (No users)"
                emptyIcon: "group"
            }
        }
    }

    UserFormDialog { id: formDialog; controller: ctl }
    ResetPasswordDialog { id: resetDialog; controller: ctl }
    DisableUserDialog { id: disableDialog; controller: ctl }
}
