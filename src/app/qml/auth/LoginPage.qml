import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import DartaChalani

// The sign-in screen. Wide (window wider than 800): a card split into a dark
// panel with the animation and the form; narrow: the form alone, filling the
// window. The breakpoint reads the window's own width, not the zoomed one.
Rectangle {
    id: page
    color: WidgetThemes.lightTheme.scaffoldBackground
    // The platform window's logical width (the zoom wrapper does not change it).
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool wide: windowWidth > 800
    property bool passwordHidden: true
    readonly property alias busy: controller.busy
    readonly property alias phoneText: phoneField.text
    readonly property alias passwordText: passwordField.text

    // The clerk types the phone number first.
    Component.onCompleted: phoneField.input.forceActiveFocus()

    LoginController {
        id: controller
        services: AppServices
        onNotice: (text, success) => AppShell.notify(text, success, 4000)
        onLoggedIn: AppShell.navigate("/dashboard", true, { initialIndex: AppServices.session.startPage })
    }

    BoxShadow {
        visible: page.wide
        target: card
        radius: 24
        color: WidgetThemes.alpha(WidgetThemes.palette.ember, 0.10)
        blur: 40
        offsetY: 12
    }

    Rectangle {
        id: card
        objectName: "loginCard"
        anchors.centerIn: parent
        width: page.wide ? Math.min(1050, page.width - 64) : page.width
        height: page.wide ? Math.min(640, page.height - 64) : page.height
        radius: page.wide ? 24 : 0
        color: WidgetThemes.palette.white

        // Left half: the dark panel (wide layout only).
        Item {
            id: panel
            visible: page.wide
            width: page.wide ? card.width / 2 : 0
            height: card.height

            Item {
                id: panelShape
                anchors.fill: parent
                visible: false
                Rectangle { anchors.fill: parent; radius: 24 }
                Rectangle { anchors.right: parent.right; width: 30; height: parent.height }
            }
            LinearGradient {
                anchors.fill: parent
                source: panelShape
                start: Qt.point(0, 0)
                end: Qt.point(width, height)
                gradient: Gradient {
                    GradientStop { position: 0.0; color: WidgetThemes.lightTheme.primary }
                    GradientStop { position: 1.0; color: WidgetThemes.palette.red900 }
                }
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 40
                spacing: 20

                RowLayout {
                    spacing: 14
                    Rectangle {
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        radius: 12
                        color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.12)
                        MaterialIcon { anchors.centerIn: parent; name: "business"; size: 26; color: WidgetThemes.palette.white }
                    }
                    Label {
                        text: "दर्ता चलानी"
                        color: WidgetThemes.palette.white
                        font.pixelSize: 24
                        font.bold: true
                    }
                }
                Item { Layout.fillHeight: true }
                LoginAnimation {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 240
                }
                Item { Layout.fillHeight: true }
                Label {
                    Layout.fillWidth: true
                    text: "कार्यालय पत्र व्यवस्थापन प्रणाली"
                    color: WidgetThemes.palette.white
                    font.pixelSize: 26
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: "दर्ता, चलानी, फाइल भण्डारण तथा प्रशासकीय नियन्त्रणका लागि विन्डोज डेस्कटप सफ्टवेयर।"
                    color: WidgetThemes.alpha(WidgetThemes.palette.white, 0.75)
                    font.pixelSize: 15
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                }
            }
        }

        // The form: right half (wide) or the whole card (narrow).
        Flickable {
            id: formScroll
            anchors.left: panel.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, form.implicitHeight + 64)
            boundsBehavior: Flickable.DragAndOvershootBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: form
                width: Math.min(formScroll.width - (page.wide ? 96 : 48), 460)
                x: (formScroll.width - width) / 2
                y: Math.max(32, (formScroll.contentHeight - implicitHeight) / 2)
                spacing: 0

                LoginAnimation {
                    visible: !page.wide
                    Layout.fillWidth: true
                    Layout.preferredHeight: 160
                    Layout.bottomMargin: 16
                }
                Label {
                    text: "Welcome Back"
                    color: WidgetThemes.lightTheme.textOnSurface
                    font.pixelSize: 34
                    font.weight: Font.Black
                }
                Label {
                    Layout.topMargin: 8
                    text: "Login to your account"
                    color: WidgetThemes.palette.gray500
                    font.pixelSize: 16
                }
                Label {
                    Layout.topMargin: 4
                    Layout.fillWidth: true
                    text: "लगइन गरी आफ्नो खातामा प्रवेश गर्नुहोस्"
                    color: WidgetThemes.palette.gray500
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                CustomTextField {
                    id: phoneField
                    Layout.topMargin: 36
                    Layout.fillWidth: true
                    hint: "PHONE NUMBER"
                    icon: "phone"
                    keyboardType: Qt.ImhDigitsOnly
                }
                CustomTextField {
                    id: passwordField
                    Layout.topMargin: 20
                    Layout.fillWidth: true
                    hint: "PASSWORD"
                    icon: "lock_outline"
                    obscured: page.passwordHidden
                    // The field's loader makes the eye in its own context: the
                    // page's id resolves at run time, where qmllint cannot follow it.
                    // qmllint disable unqualified
                    trailing: Component {
                        ToolButton {
                            objectName: "passwordEye"
                            width: 44; height: 44
                            Accessible.name: page.passwordHidden ? "Show password" : "Hide password"
                            contentItem: MaterialIcon {
                                name: page.passwordHidden ? "visibility_off" : "visibility"
                                size: 22
                                color: WidgetThemes.palette.slate400
                            }
                            onClicked: page.passwordHidden = !page.passwordHidden
                        }
                    }
                    // qmllint enable unqualified
                }
                Item {
                    id: actionSlot
                    Layout.topMargin: 32
                    Layout.fillWidth: true
                    Layout.preferredHeight: 54
                    CustomButton {
                        id: loginButton
                        anchors.fill: parent
                        visible: !controller.busy
                        label: "LOGIN"
                        action: controller.busy ? null : function() {
                            controller.handleLogin(phoneField.text, passwordField.text)
                        }
                    }
                    BusyIndicator {
                        id: busyIndicator
                        objectName: "loginBusy"
                        anchors.centerIn: parent
                        visible: controller.busy
                        running: controller.busy
                        Material.accent: WidgetThemes.lightTheme.primary
                        Accessible.name: "Signing in"
                    }
                }
                Rectangle {
                    Layout.topMargin: 32
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.ceil(1 / ZoomController.zoom) // at least one screen pixel
                    color: WidgetThemes.palette.stone110
                }
                Label {
                    Layout.topMargin: 20
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "खाता छैन भने प्रशासन शाखामा सम्पर्क गर्नुहोस्"
                    color: WidgetThemes.palette.gray500
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.topMargin: 4
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Contact Administrator"
                    color: WidgetThemes.lightTheme.textOnSurface
                    font.pixelSize: 14
                    font.bold: true
                }
            }
        }
    }
}
