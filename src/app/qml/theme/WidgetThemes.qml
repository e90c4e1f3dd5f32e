pragma Singleton
import QtQuick

// The one light theme of the program. Only these values carry meaning elsewhere.
QtObject {
    // Typed as their own components, so that tools see their colours.
    component LightTheme: QtObject {
        readonly property color primary: "#0D0505"
        readonly property color textOnPrimary: "#FFFFFF"
        readonly property color secondary: "#EA3A00"
        readonly property color textOnSecondary: "#FFFFFF"
        readonly property color error: "#B00020"
        readonly property color surface: "#FFFFFF"
        readonly property color background: "#FFFFFF"
        readonly property color textOnSurface: "#1A0A0A"
        readonly property color scaffoldBackground: "#FFF8F7"
        readonly property color titleText: "#1A0A0A"
        readonly property color bodyText: "#1A0A0A"
        readonly property color bodyMediumText: "#6B3333"
        readonly property color cardColor: "#FFFFFF"
        readonly property int cardRadius: 16
        readonly property color cardBorder: "#FFCCBB"
        readonly property color buttonBackground: "#EA3A00"
        readonly property int buttonRadius: 14
        readonly property int buttonFontSize: 15
        readonly property int inputRadius: 14
        readonly property color inputBorder: "#FFCCBB"
        readonly property color inputFocusedBorder: "#EA3A00"
        readonly property color inputLabel: "#6B3333"
        readonly property color appBarBackground: "#0D0505"
        readonly property int appBarTitleSize: 18
        readonly property int themeAnimationMs: 200
        // The register colours are the registers' own: Registers.darta.accent and the others.
    }
    readonly property LightTheme lightTheme: LightTheme {}

    // The other colours of the pages, by name: shades as the pages use them,
    // and white and black at the opacities they are drawn with.
    component Palette: QtObject {
        readonly property color white: "#FFFFFF"
        readonly property color black: "#000000"
        readonly property color whiteA12: "#1FFFFFFF"
        readonly property color whiteA13: "#22FFFFFF"
        readonly property color whiteA15: "#26FFFFFF"
        readonly property color whiteA20: "#33FFFFFF"
        readonly property color whiteA27: "#44FFFFFF"
        readonly property color whiteA33: "#55FFFFFF"
        readonly property color whiteA70: "#B3FFFFFF"
        readonly property color whiteA80: "#CCFFFFFF"
        readonly property color whiteA90: "#E6FFFFFF"
        readonly property color blackA8: "#14000000"
        readonly property color blackA50: "#80000000"
        readonly property color gray100: "#F3F4F6"
        readonly property color gray200: "#E5E7EB"
        readonly property color gray300: "#D1D5DB"
        readonly property color gray400: "#9CA3AF"
        readonly property color gray450: "#8B939E"
        readonly property color gray500: "#6B7280"
        readonly property color gray600: "#4B5563"
        readonly property color gray700: "#374151"
        readonly property color gray800: "#1F2937"
        readonly property color gray900: "#111827"
        readonly property color slate50: "#F8FAFC"
        readonly property color slate75: "#EEF2F6"
        readonly property color slate100: "#F1F5F9"
        readonly property color slate200: "#E2E8F0"
        readonly property color slate300: "#CBD5E1"
        readonly property color slate400: "#94A3B8"
        readonly property color slate500: "#64748B"
        readonly property color slate600: "#475569"
        readonly property color slate800: "#1E293B"
        readonly property color slate900: "#0F172A"
        readonly property color red300: "#FCA5A5"
        readonly property color red500: "#EF4444"
        readonly property color red600: "#DC2626"
        readonly property color red900: "#7F1D1D"
        readonly property color green50: "#F0FDF4"
        readonly property color green100: "#DCFCE7"
        readonly property color green600: "#16A34A"
        readonly property color emerald100: "#D1FAE5"
        readonly property color sky700: "#0369A1"
        readonly property color sky800: "#075985"
        readonly property color blue700: "#1D4ED8"
        readonly property color cyan: "#00F2FE"
        readonly property color errorLight: "#E57373"
        readonly property color errorStrong: "#D32F2F"
        readonly property color noticeFailure: "#C62828"
        readonly property color success: "#43A047"
        readonly property color noticeSuccess: "#2E7D32"
        readonly property color grey500: "#9E9E9E"
        readonly property color grey600: "#757575"
        readonly property color warm25: "#FFFBFA"
        readonly property color warm50: "#FFF1EF"
        readonly property color peach50: "#FFF1EC"
        readonly property color peach100: "#FFE4DC"
        readonly property color peach300: "#FFB199"
        readonly property color coral: "#FF5733"
        readonly property color stone100: "#F3E8E5"
        readonly property color stone110: "#F1E4E1"
        readonly property color stone120: "#F0E6E4"
        readonly property color stone130: "#EEE4E2"
        readonly property color stone150: "#F3E3DF"
        readonly property color stone200: "#F3D9D3"
        readonly property color stone400: "#C4A49C"
        readonly property color ember: Qt.rgba(0.5, 0.1, 0.05, 1)
    }
    readonly property Palette palette: Palette {}

    // A colour by its name here ("secondary", "red900"): the light theme's,
    // else the palette's. The dashboard's entries name their colours so.
    function tone(name) {
        return name in lightTheme ? lightTheme[name] : palette[name]
    }

    // `c` at opacity `a` (0..1).
    function alpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }
}
