pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import DartaChalani

// The display zoom dialog: current value, a slider from 20% to 150% in 26
// steps, eight presets, reset and close. Drawn inside the zoom wrapper, so it
// rescales live as the zoom changes.
ModalDialog {
    id: dialog
    required property MainDashController controller
    title: dialog.controller.texts.zoomTitle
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
            MaterialIcon { name: "zoom_in"; size: 26; color: WidgetThemes.lightTheme.secondary }
            Label {
                Layout.fillWidth: true
                text: dialog.title
                font.pixelSize: 20
                font.bold: true
                color: WidgetThemes.lightTheme.textOnSurface
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "zoomCurrent"
            Layout.leftMargin: 24
            text: dialog.controller.texts.zoomCurrent + ZoomController.percentage + "%"
            font.pixelSize: 15
            color: WidgetThemes.lightTheme.bodyMediumText
        }
        Slider {
            id: slider
            objectName: "zoomSlider"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            from: ZoomController.minimum
            to: ZoomController.maximum
            stepSize: ZoomController.step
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
            text: dialog.controller.texts.zoomPresets
            font.pixelSize: 14
            font.bold: true
            color: WidgetThemes.lightTheme.textOnSurface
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
                    focusPolicy: Qt.StrongFocus
                    background: Rectangle {
                        radius: 17
                        color: preset.selected ? WidgetThemes.lightTheme.secondary : WidgetThemes.palette.peach50
                        border.width: preset.visualFocus ? 2 : 1
                        border.color: preset.visualFocus ? WidgetThemes.lightTheme.textOnSurface
                                    : (preset.selected ? WidgetThemes.lightTheme.secondary : WidgetThemes.lightTheme.cardBorder)
                    }
                    contentItem: Label {
                        text: preset.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: preset.selected ? WidgetThemes.palette.white : WidgetThemes.lightTheme.bodyMediumText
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
                text: dialog.controller.texts.zoomReset
                Accessible.name: text
                Material.foreground: WidgetThemes.lightTheme.secondary
                font.capitalization: Font.MixedCase
                onClicked: ZoomController.resetZoom()
            }
            Button {
                id: closeButton
                text: dialog.controller.texts.close
                Accessible.name: text
                Material.background: WidgetThemes.lightTheme.primary
                Material.foreground: WidgetThemes.palette.white
                font.capitalization: Font.MixedCase
                onClicked: dialog.close()
            }
        }
    }
}
