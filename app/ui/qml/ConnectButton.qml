import QtQuick
import QtQuick.Controls
import QtQuick.Shapes

// The round power button inside the connect panel; the panel handles presses.
Item {
    id: button
    property bool connected
    property bool connecting
    implicitWidth: 64
    implicitHeight: 64

    // The glow while connected: the seed colour fading out around the circle.
    Shape {
        anchors.centerIn: parent
        width: 64 + 2 * 22
        height: width
        opacity: button.connected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: 54; centerY: 54; focalX: 54; focalY: 54
                centerRadius: 54; focalRadius: 0
                GradientStop { position: 0.55; color: Brand.alpha(Brand.seed, 0.55) }
                GradientStop { position: 1; color: Brand.alpha(Brand.seed, 0) }
            }
            PathAngleArc { centerX: 54; centerY: 54; radiusX: 54; radiusY: 54; sweepAngle: 360 }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Brand.surfaceContainerHighest
    }
    GradientCircle {
        anchors.fill: parent
        opacity: button.connected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    BusyIndicator {
        anchors.centerIn: parent
        width: 40
        height: 40
        running: button.connecting
        visible: running
    }
    Icon {
        anchors.centerIn: parent
        visible: !button.connecting
        name: "power"
        size: 30
        color: button.connected ? "#FFFFFF" : Brand.textVariant
    }
}
