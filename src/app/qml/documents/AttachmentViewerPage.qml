import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// A full-window page for one attachment: an image is shown fitted, with zoom
// (0.5 to 4.0) and pan; anything else shows its name and an open button.
// Every attachment can be handed to the system's default application.
Rectangle {
    id: page
    objectName: "attachmentViewer"
    property string reference: ""
    color: WidgetThemes.palette.black

    AttachmentViewerController {
        id: viewer
        services: AppServices
        reference: page.reference
    }

    function openExternal() {
        const notice = viewer.openExternal()
        if (notice !== "" && page.StackView.status !== StackView.Inactive)
            AppShell.notify(notice, false)
    }

    Keys.onEscapePressed: AppShell.stack.pop()

    // The body below the top bar: the image area, or the document panel.
    // An image the viewer may not load by itself (on a share) gets the panel.
    Item {
        id: body
        anchors.top: topBar.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ImageZoomArea {
            objectName: "attachmentImageArea"
            anchors.fill: parent
            visible: viewer.showsImage
            source: viewer.imageSource
            controller: viewer
        }

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 640)
            spacing: 18
            visible: !viewer.showsImage
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "description"
                size: 120
                color: WidgetThemes.palette.whiteA70
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                text: viewer.fileName
                textFormat: Text.PlainText
                color: WidgetThemes.palette.white
                font.pixelSize: 18
            }
            Button {
                id: openButton
                anchors.horizontalCenter: parent.horizontalCenter
                text: "फाइल खोल्नुहोस्"
                Accessible.name: text
                contentItem: Row {
                    spacing: 8
                    MaterialIcon { name: "open_in_new"; size: 20; color: WidgetThemes.palette.white }
                    Label { text: openButton.text; color: WidgetThemes.palette.white; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle {
                    radius: 14
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: WidgetThemes.palette.sky800 }
                        GradientStop { position: 1; color: WidgetThemes.palette.cyan }
                    }
                    opacity: openButton.down ? 0.8 : 1
                }
                onClicked: page.openExternal()
            }
        }
    }

    Rectangle {
        id: topBar
        objectName: "viewerTopBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        height: 56
        radius: 28
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: WidgetThemes.palette.sky800 }
            GradientStop { position: 1; color: WidgetThemes.palette.cyan }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 8
            ToolButton {
                Accessible.name: "Back"
                contentItem: MaterialIcon { name: "arrow_back"; color: WidgetThemes.palette.white; size: 24 }
                onClicked: AppShell.stack.pop()
            }
            Label {
                Layout.fillWidth: true
                text: viewer.fileName
                textFormat: Text.PlainText
                color: WidgetThemes.palette.white
                font.pixelSize: 17
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ToolButton {
                id: openIcon
                Accessible.name: "फाइल खोल्नुहोस्"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "फाइल खोल्नुहोस्"
                contentItem: MaterialIcon { name: "open_in_new"; color: WidgetThemes.palette.white; size: 24 }
                onClicked: page.openExternal()
            }
        }
    }
}
