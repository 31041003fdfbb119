import QtQuick
import QtQuick.Shapes

// A circle filled with the brand gradient, from the bottom-left to the top-right corner.
Shape {
    id: circle
    ShapePath {
        strokeWidth: -1
        fillGradient: LinearGradient {
            x1: 0; y1: circle.height
            x2: circle.width; y2: 0
            GradientStop { position: 0; color: Brand.gradientStart }
            GradientStop { position: 1; color: Brand.gradientEnd }
        }
        PathAngleArc {
            centerX: circle.width / 2; centerY: circle.height / 2
            radiusX: circle.width / 2; radiusY: circle.height / 2
            sweepAngle: 360
        }
    }
}
