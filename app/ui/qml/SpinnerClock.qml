pragma Singleton
import QtQuick

// The one clock of the list's spinners: every busy row turns with this angle, so a measurement
// over many servers animates one value instead of one animation per row. The home screen runs it
// only while some row is busy; otherwise nothing in the list asks for frames.
QtObject {
    id: clock
    property real angle: 0
    property bool running: false

    readonly property NumberAnimation turning: NumberAnimation {
        target: clock
        property: "angle"
        from: 0
        to: 360
        duration: 1200
        loops: Animation.Infinite
        running: clock.running
    }
}
