import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A floating message: information, success or failure, for a few seconds.
Rectangle {
    id: bar
    property string text
    // undefined: information; true: success; false: failure.
    property var ok
    readonly property color tone: ok === true ? Brand.good : ok === false ? Brand.bad : Brand.primary

    function show(message, kind) {
        text = message
        ok = kind
        opacity = 1
        hideTimer.restart()
    }

    opacity: 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 180 } }
    implicitHeight: content.implicitHeight + 24
    radius: 14
    color: Brand.surfaceContainerHighest
    border.width: 1
    border.color: Brand.alpha(tone, 0.55)

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: bar.opacity = 0
    }
    MouseArea {
        anchors.fill: parent
        onClicked: bar.opacity = 0
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Icon {
            name: bar.ok === true ? "check_circle" : bar.ok === false ? "cancel" : "info"
            color: bar.tone
        }
        Label {
            Layout.fillWidth: true
            text: bar.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Brand.textSize(14)
            color: Brand.text
        }
    }
}
