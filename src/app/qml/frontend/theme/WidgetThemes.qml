pragma Singleton
import QtQuick

// The one light theme of the program. Only these values carry meaning elsewhere.
QtObject {
    readonly property QtObject lightTheme: QtObject {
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
        // Register colours: the colour tells the register wherever records of both kinds appear.
        // The same as the registers' own (registerTraits, Registers in QML), which a test checks.
        readonly property color darta: "#172554"
        readonly property color dartaLight: "#3B82F6"
        readonly property color chalani: "#064E3B"
        readonly property color chalaniLight: "#10B981"
    }
}
