import QtQuick
import QtQuick.Controls

// The server's latency: a spinner while it is being measured, "—" on failure, slow from 300 ms.
Item {
    id: badge
    // Milliseconds when measured; undefined otherwise.
    property var ping
    property bool failed
    property bool pinging

    readonly property bool measured: ping !== undefined && ping !== null
    readonly property string mode: pinging ? "busy"
                                 : failed ? "failed"
                                 : !measured ? "none"
                                 : ping >= 300 ? "slow" : "good"
    readonly property color tone: mode === "failed" ? Brand.bad : mode === "slow" ? Brand.slow : Brand.good
    readonly property color textTone: mode === "failed" ? Brand.badText
                                    : mode === "slow" ? Brand.slowText : Brand.goodText
    readonly property string text: mode === "failed" ? "—"
                                 : mode === "slow" || mode === "good" ? ping + Brand.tr(" мс", " ms") : ""

    implicitWidth: mode === "busy" ? 18 : mode === "none" ? 0 : label.implicitWidth + 14
    implicitHeight: Math.max(22, label.implicitHeight + 6)
    Accessible.role: Accessible.StaticText
    Accessible.name: mode === "busy" ? Brand.tr("Измеряется пинг", "Measuring ping")
                   : mode === "failed" ? Brand.tr("Не отвечает", "No response") : text

    // Made only while waiting, so idle rows carry no spinner.
    Loader {
        anchors.centerIn: parent
        active: badge.mode === "busy"
        sourceComponent: Spinner {
            width: 18
            height: 18
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: badge.text !== ""
        radius: 8
        color: Brand.alpha(badge.tone, 0.14)
        Label {
            id: label
            anchors.centerIn: parent
            text: badge.text
            textFormat: Text.PlainText
            color: badge.textTone
            font.pixelSize: Brand.textSize(12)
            font.weight: Font.DemiBold
        }
    }
}
