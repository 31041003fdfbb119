import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// The card that is one big connect / disconnect button, with three lines of state. A failed
// tunnel stays here with its cause until the user acts: the card retries, "Logs" shows the
// core's lines, the cross dismisses it.
AbstractButton {
    id: panel
    property int connectionState: Connection.Disconnected
    // The server the tunnel runs through, which may differ from the selection until the
    // tunnel takes the selection over.
    property string tunnelServer
    property string errorText
    property bool errorHasLogs
    property string duration
    property bool hasServer
    property string serverName
    // Shown while not connected; empty when there is only one subscription.
    property string subscriptionName
    property real uploadSpeed
    property real downloadSpeed

    signal logsRequested()
    signal retryRequested()
    signal dismissRequested()

    readonly property bool connected: connectionState === Connection.Connected
    // Busy: the core is being started or stopped.
    readonly property bool connecting: connectionState === Connection.Connecting
                                       || connectionState === Connection.Disconnecting
    readonly property bool failed: connectionState === Connection.Error

    readonly property string line1: connected
        ? Brand.tr("Подключено", "Connected") + "  " + duration
        : connectionState === Connection.Connecting ? Brand.tr("Подключение…", "Connecting…")
        : connectionState === Connection.Disconnecting ? Brand.tr("Отключение…", "Disconnecting…")
        : failed ? Brand.tr("Ошибка подключения", "Connection failed")
                 : Brand.tr("Не подключено", "Not connected")
    readonly property string line2: tunnelServer !== "" ? Brand.serverTitle(tunnelServer)
        : hasServer ? Brand.serverTitle(serverName)
                    : Brand.tr("Выберите сервер", "Choose a server")
    readonly property string line3: connected
        ? "↓ " + Brand.formatBytes(downloadSpeed) + Brand.tr("/с", "/s") + "   ↑ "
          + Brand.formatBytes(uploadSpeed) + Brand.tr("/с", "/s")
        : failed ? "" : subscriptionName

    implicitHeight: Math.max(96, implicitContentHeight + 24)
    Accessible.name: connected || connecting ? Brand.tr("Отключить", "Disconnect")
                     : failed ? Brand.tr("Повторить", "Try again")
                              : Brand.tr("Подключить", "Connect")
    Accessible.description: failed ? errorText : ""

    background: Rectangle {
        radius: 20
        color: Brand.surfaceContainer
        border.width: 1
        border.color: panel.connected ? Brand.alpha(Brand.primary, 0.6)
                      : panel.failed ? Brand.alpha(Brand.error, 0.7) : Brand.outlineVariant
        Behavior on border.color { ColorAnimation { duration: 300 } }
        Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }
    }

    IconButton {
        objectName: "tunnelErrorDismiss"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        visible: panel.failed
        name: Brand.tr("Закрыть", "Dismiss")
        iconName: "close"
        onTriggered: panel.dismissRequested()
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
                    color: panel.connected ? Brand.primary : panel.failed ? Brand.error : Brand.text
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
            Label {
                objectName: "tunnelError"
                Layout.fillWidth: true
                visible: panel.failed
                text: panel.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font.pixelSize: Brand.textSize(12)
                color: Brand.textVariant
            }
            RowLayout {
                visible: panel.failed
                spacing: 8
                Layout.topMargin: 4
                BrandButton {
                    objectName: "tunnelErrorLogs"
                    visible: panel.errorHasLogs
                    implicitHeight: 36
                    text: Brand.tr("Логи", "Logs")
                    iconName: "article"
                    onClicked: panel.logsRequested()
                }
                BrandButton {
                    objectName: "tunnelErrorRetry"
                    implicitHeight: 36
                    text: Brand.tr("Повторить", "Try again")
                    iconName: "refresh"
                    onClicked: panel.retryRequested()
                }
            }
        }
    }
}
