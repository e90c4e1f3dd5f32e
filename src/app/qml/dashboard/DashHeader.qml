import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DartaChalani

// The dashboard header: page title, language chip, zoom chip, today's BS
// date, search and refresh.
Rectangle {
    id: header
    required property MainDashController controller
    signal zoomRequested()
    signal refreshRequested()

    height: 65
    color: WidgetThemes.palette.white
    // Narrow (a small screen, a large zoom): the date chip shows its icon
    // only, so that the page title keeps room.
    readonly property bool narrow: width < 720

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: Math.ceil(1 / ZoomController.zoom); color: WidgetThemes.palette.stone150 }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 20
        spacing: 12

        ElidedLabel {
            id: titleLabel
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: header.controller.pageTitle
            color: WidgetThemes.lightTheme.textOnSurface
            font.pixelSize: 20
            font.bold: true
        }
        DashChip {
            objectName: "languageChip"
            iconName: "language"
            label: header.controller.languageChipText
            flag: header.controller.languageChipFlag
            flagFamily: header.controller.flagFontFamily
            shownLabel: header.controller.languageChipName
            onClicked: LanguageController.toggleLanguage()
        }
        DashChip {
            objectName: "zoomChip"
            iconName: "zoom_in"
            label: ZoomController.percentage + "% Zoom"
            onClicked: header.zoomRequested()
        }
        DashChip {
            objectName: "dateChip"
            // Empty (but still there) when the date cannot be worked out.
            iconName: "calendar_today"
            label: header.controller.todayBsDate
            accent: WidgetThemes.palette.red900
            interactive: false
            compact: header.narrow
        }
        ToolButton {
            objectName: "searchButton"
            Accessible.name: header.controller.texts.search
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            contentItem: MaterialIcon { name: "search"; size: 22; color: WidgetThemes.lightTheme.bodyMediumText }
            onClicked: header.controller.onItemTapped(DashPage.UploadedFiles)
        }
        ToolButton {
            objectName: "refreshButton"
            Accessible.name: header.controller.texts.refresh
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            contentItem: MaterialIcon { name: "refresh"; size: 22; color: WidgetThemes.lightTheme.bodyMediumText }
            onClicked: header.refreshRequested()
        }
    }
}
