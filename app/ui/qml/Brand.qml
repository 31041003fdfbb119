pragma Singleton
import QtQuick
import Zelvan.Ui

// The brand look: both palettes, the gradient, status colours, shapes and the text helpers
// every screen shares. Reading App.en or App.dark here makes bindings follow their changes.
QtObject {
    readonly property bool dark: App.dark

    readonly property color seed: "#7C4DFF"
    readonly property color primary: dark ? "#8B5CFF" : "#6A35F0"
    readonly property color textOnPrimary: "#FFFFFF"
    readonly property color surface: dark ? "#0B0A1C" : "#F7F6FD"
    readonly property color surfaceContainer: dark ? "#17152D" : "#EEEBFA"
    readonly property color surfaceContainerHighest: dark ? "#27233F" : "#E1DCF2"
    readonly property color text: dark ? "#EDEBF7" : "#1B1832"
    readonly property color textVariant: dark ? "#A7A2C2" : "#5C5775"
    readonly property color outline: dark ? "#4B4668" : "#C8C2DC"
    readonly property color outlineVariant: dark ? "#2D2948" : "#DAD5EA"
    readonly property color error: dark ? "#F87171" : "#DC2626"

    readonly property color good: dark ? "#34D399" : "#059669"
    readonly property color slow: dark ? "#FBBF24" : "#D97706"
    readonly property color bad: dark ? "#F87171" : "#DC2626"
    // Text in a status colour on its own tint: the light theme's tones are too pale for small
    // text (below 3:1), so it takes a darker shade of the same hue.
    readonly property color goodText: dark ? good : "#047857"
    readonly property color slowText: dark ? slow : "#B45309"
    readonly property color badText: dark ? bad : "#B91C1C"
    readonly property color star: "#F5B50A"
    readonly property color telegram: "#2AABEE"

    readonly property color gradientStart: "#5B2EEA"  // bottom-left
    readonly property color gradientEnd: "#A866FF"    // top-right

    // The icon font from the program's resources, not the system's.
    readonly property FontLoader iconFont: FontLoader {
        source: "qrc:/assets/fonts/MaterialIcons-Regular.ttf"
    }
    readonly property int radius: 16
    readonly property int themeAnimation: 200
    // The caption style of protocol lines, status details and hints.
    readonly property int captionSize: textSize(10.5)
    readonly property real captionSpacing: 0.2
    readonly property real captionLineHeight: 1.3

    function tr(ru, en) {
        return App.en ? en : ru
    }
    // Reading App.language ties a binding that calls these to the interface language.
    function formatBytes(bytes) {
        return App.language ? App.formatBytes(bytes) : ""
    }
    function serverTitle(name) {
        return App.language ? App.serverTitle(name) : ""
    }
    function alpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }

    // The type scale follows the system's text size. Sizes are given for the usual 9 pt (12 px)
    // of Windows and of Qt's own default; a user who made the system's text larger, or its
    // text resolution higher, gets ours larger alike. Measured as drawn, so either counts.
    readonly property FontMetrics systemText: FontMetrics {
        font: Qt.application.font
    }
    readonly property FontMetrics baseText: FontMetrics {
        font.family: Qt.application.font.family
        font.pixelSize: 12
    }
    readonly property real textScale: baseText.height > 0 ? systemText.height / baseText.height : 1
    // A size of the type scale, in whole pixels.
    function textSize(pixels) {
        return Math.round(pixels * textScale)
    }
    // The keyboard focus ring: stands out on the surfaces and on a filled primary button.
    readonly property color focusRing: dark ? "#C9B8FF" : "#3B1A9E"
}
