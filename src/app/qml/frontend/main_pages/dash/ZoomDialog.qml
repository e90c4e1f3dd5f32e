import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The display zoom dialog: current value, a slider from 20% to 100% in 16
// steps, six presets, reset and close. Drawn inside the zoom wrapper, so it
// rescales live as the zoom changes.
ModalDialog {
    id: dialog
    required property MainDashController controller
    title: (LanguageController.isNepali ? "डिस्प्ले जुम (Zoom Scale)" : "Display Zoom Scale")
    cardWidth: 480
    cardHeight: body.implicitHeight
    radius: 20
    defaultButton: closeButton

    ColumnLayout {
        id: body
        width: parent.width
        spacing: 16

        RowLayout {
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 10
            MaterialIcon { name: "zoom_in"; size: 26; color: "#EA3A00" }
            Label {
                Layout.fillWidth: true
                text: dialog.title
                font.pixelSize: 20
                font.bold: true
                color: "#1A0A0A"
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "zoomCurrent"
            Layout.leftMargin: 24
            text: (LanguageController.isNepali ? "वर्तमान स्केलिङ: " : "Current Scaling: ") + ZoomController.percentage + "%"
            font.pixelSize: 15
            color: "#6B3333"
        }
        Slider {
            id: slider
            objectName: "zoomSlider"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            from: 0.2
            to: 1.0
            stepSize: 0.05
            snapMode: Slider.SnapAlways
            value: ZoomController.zoom
            Accessible.name: dialog.title
            // The dialog is drawn at the zoom: applied while dragging, it would
            // rescale the slider under the pointer and pull the handle away.
            // A drag applies on release; keys apply at once.
            onMoved: if (!pressed) ZoomController.setZoom(value)
            onPressedChanged: if (!pressed) ZoomController.setZoom(value)
            ToolTip {
                parent: slider.handle
                visible: slider.pressed
                text: dialog.controller.percentText(slider.value)
            }
            Connections {
                target: ZoomController
                function onZoomChanged() { slider.value = ZoomController.zoom }
            }
        }
        Label {
            Layout.leftMargin: 24
            text: (LanguageController.isNepali ? "छिटो छनोट (Quick Presets):" : "Quick Presets:")
            font.pixelSize: 14
            font.bold: true
            color: "#1A0A0A"
        }
        Flow {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 8
            Repeater {
                model: dialog.controller.zoomPresets
                delegate: ItemDelegate {
                    id: preset
                    required property var modelData
                    readonly property bool selected: dialog.controller.presetSelected(modelData, ZoomController.zoom)
                    text: dialog.controller.percentText(modelData)
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: selected
                    implicitHeight: 34
                    implicitWidth: 64
                    padding: 0
                    background: Rectangle {
                        radius: 17
                        color: preset.selected ? "#EA3A00" : "#FFF1EC"
                        border.width: 1
                        border.color: preset.selected ? "#EA3A00" : "#FFCCBB"
                    }
                    contentItem: Label {
                        text: preset.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: preset.selected ? "white" : "#6B3333"
                        font.pixelSize: 13
                        font.bold: preset.selected
                    }
                    onClicked: ZoomController.setZoom(modelData)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            Layout.topMargin: 4
            spacing: 12
            Item { Layout.fillWidth: true }
            Button {
                flat: true
                text: (LanguageController.isNepali ? "रिसेट (Reset 70%)" : "Reset (70%)")
                Accessible.name: text
                Material.foreground: "#EA3A00"
                font.capitalization: Font.MixedCase
                onClicked: ZoomController.resetZoom()
            }
            Button {
                id: closeButton
                text: (LanguageController.isNepali ? "बन्द गर्नुहोस्" : "Close")
                Accessible.name: text
                Material.background: "#0D0505"
                Material.foreground: "white"
                font.capitalization: Font.MixedCase
                onClicked: dialog.close()
            }
        }
    }
}
