import QtQuick
import QtQuick.Shapes

// 12 × 12: the brand gradient when selected, else a ring; glows while selected and connected.
Item {
    id: dot
    property bool selected
    property bool glowing
    // Off: a change shows at once (an item a list moves to another row).
    property bool animated: true
    implicitWidth: 12
    implicitHeight: 12

    Shape {
        anchors.centerIn: parent
        width: 12 + 16
        height: width
        opacity: dot.glowing ? 1 : 0
        Behavior on opacity {
            enabled: dot.animated
            NumberAnimation { duration: 250 }
        }
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: 14; centerY: 14; focalX: 14; focalY: 14
                centerRadius: 14; focalRadius: 0
                GradientStop { position: 0.4; color: Brand.alpha(Brand.seed, 0.8) }
                GradientStop { position: 1; color: Brand.alpha(Brand.seed, 0) }
            }
            PathAngleArc { centerX: 14; centerY: 14; radiusX: 14; radiusY: 14; sweepAngle: 360 }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.width: 1.5
        border.color: Brand.textVariant
        opacity: dot.selected ? 0 : 1
        Behavior on opacity {
            enabled: dot.animated
            NumberAnimation { duration: 250 }
        }
    }
    GradientCircle {
        anchors.fill: parent
        opacity: dot.selected ? 1 : 0
        scale: dot.selected ? 1 : 0.4
        Behavior on opacity {
            enabled: dot.animated
            NumberAnimation { duration: 250 }
        }
        Behavior on scale {
            enabled: dot.animated
            NumberAnimation { duration: 250; easing.type: Easing.OutBack }
        }
    }
}
