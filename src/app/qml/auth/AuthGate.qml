import QtQuick
import QtQuick.Controls
import DartaChalani

// First screen: a progress indicator while the stored session is looked up,
// then the dashboard (which replaces the gate on the navigation stack) or the
// login screen.
Item {
    id: gate

    readonly property bool onStack: gate.StackView.view !== null && gate.StackView.view === AppShell.stack
    // Set once the dashboard has been asked to replace the gate: the gate
    // leaving the stack must not then draw a second dashboard inside itself.
    property bool handedOver: false

    AuthGateController {
        id: controller
        services: AppServices
        onLoginStateChanged: {
            if (loginState === AuthGateController.SignedIn && gate.onStack) {
                gate.handedOver = true
                // Qt.callLater is a function; the Qt 6.4 type files give it as a QJSValue property.
                Qt.callLater(AppShell.navigate, "/dashboard", true) // qmllint disable type
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: visible
        visible: controller.loginState === AuthGateController.Checking
        Accessible.name: "Checking the stored session"
    }

    Loader {
        id: screen
        objectName: "authGateScreen"
        anchors.fill: parent
        active: controller.loginState === AuthGateController.SignedOut
                || (controller.loginState === AuthGateController.SignedIn && !gate.onStack
                    && !gate.handedOver)
        source: controller.loginState === AuthGateController.SignedIn
                ? AppRoutes.routes()["/dashboard"] : AppRoutes.routes()["/login"]
        onLoaded: {
            if (controller.loginState === AuthGateController.SignedIn)
                item.initialIndex = DashPage.Home
        }
    }

    Label {
        visible: AppServices.serverError !== ""
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 16
        z: 10
        text: AppServices.serverError
        textFormat: Text.PlainText
        color: WidgetThemes.lightTheme.error
        wrapMode: Text.Wrap
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
    }
}
