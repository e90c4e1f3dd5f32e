import QtQuick
import QtQuick.Controls
import DartaChalani

// A rounded chip of the dashboard header: an icon and a text; pressable when
// `interactive`.
ItemDelegate {
    id: chip
    property string iconName: ""
    property string label: ""
    // Drawn instead of `label` when set: a flag in its own font, then a text.
    property string flag: ""
    property string flagFamily: ""
    property string shownLabel: label
    property color accent: WidgetThemes.lightTheme.secondary
    property bool interactive: true
    // Only the icon (the text in a tooltip): for a narrow header.
    property bool compact: false

    hoverEnabled: interactive
    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    implicitHeight: 38
    implicitWidth: compact ? implicitHeight : row.implicitWidth + 28
    padding: 0
    Accessible.name: label
    ToolTip.visible: compact && hovered
    ToolTip.text: label
    Accessible.role: interactive ? Accessible.Button : Accessible.StaticText

    background: Rectangle {
        radius: 19
        color: chip.interactive && chip.hovered ? WidgetThemes.alpha(chip.accent, 0.14)
                                                : WidgetThemes.alpha(chip.accent, 0.08)
        // The keyboard's focus ring: a stronger border.
        border.width: chip.visualFocus ? 2 : 1
        border.color: chip.visualFocus ? chip.accent : WidgetThemes.alpha(chip.accent, 0.25)
    }
    // An id inside makes the content at once rather than deferred; the control's size reads it.
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.iconName
                size: 18
                color: chip.accent
            }
            Row {
                visible: !chip.compact
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Label {
                    visible: chip.flag !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.flag
                    font.family: chip.flagFamily
                    font.pixelSize: 14
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.shownLabel
                    color: WidgetThemes.lightTheme.textOnSurface
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
