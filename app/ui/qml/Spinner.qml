import QtQuick

// A busy spinner of the list's rows: an arc drawn once and turned by SpinnerClock (see there).
Item {
    id: spinner
    property color color: Brand.primary
    property real lineWidth: 2
    implicitWidth: 20
    implicitHeight: 20

    Canvas {
        id: arc
        anchors.fill: parent
        rotation: SpinnerClock.angle
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = spinner.lineWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, (Math.min(width, height) - spinner.lineWidth) / 2,
                    0, 1.5 * Math.PI)
            ctx.stroke()
        }
    }
    onColorChanged: arc.requestPaint()
}
