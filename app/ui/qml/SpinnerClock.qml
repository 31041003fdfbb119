pragma Singleton
import QtQuick

// The one clock of the list's spinners: every busy row turns with this angle, so a measurement
// over many servers animates one value instead of one animation per row. The home screen runs it
// only while some row is busy; otherwise nothing in the list asks for frames. It steps 25 times
// a second rather than at the display's rate: each step redraws the whole window, and a spinner
// reads as turning smoothly at that rate.
QtObject {
    id: clock
    property real angle: 0
    property bool running: false

    readonly property Timer stepper: Timer {
        interval: 40
        repeat: true
        running: clock.running
        // A turn in 1.2 s.
        onTriggered: clock.angle = (clock.angle + 12) % 360
    }
}
