import QtQuick
import QtQuick.Shapes

// The page surface with the brand's violet glow rising from just above the top edge.
Rectangle {
    id: root
    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                // Centre at alignment (0, -1.15), radius 1.1 of the shorter side.
                readonly property real shorter: Math.min(root.width, root.height)
                centerX: root.width / 2
                centerY: root.height / 2 - 1.15 * root.height / 2
                focalX: centerX
                focalY: centerY
                centerRadius: 1.1 * shorter
                focalRadius: 0
                GradientStop { position: 0; color: Brand.alpha(Brand.seed, Brand.dark ? 0.20 : 0.10) }
                GradientStop { position: 1; color: Brand.alpha(Brand.seed, 0) }
            }
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }
}
