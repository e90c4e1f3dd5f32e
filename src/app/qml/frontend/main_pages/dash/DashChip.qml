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

    hoverEnabled: interactive
    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    implicitHeight: 38
    implicitWidth: row.implicitWidth + 28
    padding: 0
    Accessible.name: label
    Accessible.role: interactive ? Accessible.Button : Accessible.StaticText

    background: Rectangle {
        radius: 19
        color: chip.interactive && chip.hovered ? WidgetThemes.alpha(chip.accent, 0.14)
                                                : WidgetThemes.alpha(chip.accent, 0.08)
        border.width: 1
        border.color: WidgetThemes.alpha(chip.accent, 0.25)
    }
    contentItem: Item {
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
