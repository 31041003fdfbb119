import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// The card that is one big connect / disconnect button, with three lines of state.
AbstractButton {
    id: panel
    property int connectionState: Connection.Disconnected
    property string duration
    property bool hasServer
    property string serverName
    // Shown while not connected; empty when there is only one subscription.
    property string subscriptionName
    property real uploadSpeed
    property real downloadSpeed

    readonly property bool connected: connectionState === Connection.Connected
    readonly property bool connecting: connectionState === Connection.Connecting

    readonly property string line1: connected
        ? Brand.tr("Подключено", "Connected") + "  " + duration
        : connecting ? Brand.tr("Подключение…", "Connecting…")
                     : Brand.tr("Не подключено", "Not connected")
    readonly property string line2: hasServer ? Brand.serverTitle(serverName)
                                              : Brand.tr("Выберите сервер", "Choose a server")
    readonly property string line3: connected
        ? "↓ " + Brand.formatBytes(downloadSpeed) + Brand.tr("/с", "/s") + "   ↑ "
          + Brand.formatBytes(uploadSpeed) + Brand.tr("/с", "/s")
        : subscriptionName

    implicitHeight: Math.max(96, implicitContentHeight + 24)
    Accessible.name: connected ? Brand.tr("Отключить", "Disconnect") : Brand.tr("Подключить", "Connect")

    background: Rectangle {
        radius: 20
        color: Brand.surfaceContainer
        border.width: 1
        border.color: panel.connected ? Brand.alpha(Brand.primary, 0.6) : Brand.outlineVariant
        Behavior on border.color { ColorAnimation { duration: 300 } }
        Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }
    }

    contentItem: RowLayout {
        spacing: 16
        ConnectButton {
            Layout.leftMargin: 16
            connected: panel.connected
            connecting: panel.connecting
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 16
            spacing: 2
            // The first and the last line change once a second while connected. In items of
            // their own, of a fixed height, a new text lays out only itself: its width never
            // reaches the layouts of the panel and the screen.
            Item {
                Layout.fillWidth: true
                implicitHeight: line1.implicitHeight
                Label {
                    id: line1
                    width: parent.width
                    text: panel.line1
                    textFormat: Text.PlainText
                    font.pixelSize: Brand.textSize(16)
                    font.weight: Font.DemiBold
                    color: panel.connected ? Brand.primary : Brand.text
                    elide: Text.ElideRight
                }
            }
            Label {
                Layout.fillWidth: true
                text: panel.line2
                textFormat: Text.PlainText
                font.pixelSize: Brand.textSize(14)
                color: Brand.text
                elide: Text.ElideRight
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: line3.implicitHeight
                visible: panel.line3 !== ""
                Label {
                    id: line3
                    width: parent.width
                    text: panel.line3
                    textFormat: Text.PlainText
                    font.pixelSize: Brand.textSize(12)
                    font.letterSpacing: Brand.captionSpacing
                    color: Brand.textVariant
                    elide: Text.ElideRight
                }
            }
        }
    }
}
