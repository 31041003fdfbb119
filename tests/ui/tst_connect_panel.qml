import QtQuick
import QtTest
import Zelvan.Ui

TestCase {
    id: testCase
    name: "ConnectPanel"
    width: 420
    height: 400
    when: windowShown
    // A TestCase hides itself; the panel's buttons must take clicks.
    visible: true

    Component {
        id: panelComponent
        ConnectPanel {}
    }

    function test_lines_data() {
        return [
            { tag: "connected", connection: Connection.Connected, hasServer: true,
              serverName: "Oslo", subscriptionName: "Sub", down: 1536, up: 0,
              line1: "Connected  00:01:02", line2: "Oslo", line3: "↓ 1.5 KB/s   ↑ 0 B/s" },
            { tag: "connecting", connection: Connection.Connecting, hasServer: true,
              serverName: "", subscriptionName: "Sub", down: 0, up: 0,
              line1: "Connecting…", line2: "Server", line3: "Sub" },
            { tag: "one subscription", connection: Connection.Disconnected, hasServer: true,
              serverName: "Oslo", subscriptionName: "", down: 0, up: 0,
              line1: "Not connected", line2: "Oslo", line3: "" },
            { tag: "no server", connection: Connection.Disconnected, hasServer: false,
              serverName: "", subscriptionName: "", down: 0, up: 0,
              line1: "Not connected", line2: "Choose a server", line3: "" },
            // The tunnel's own server, even when the selection has moved on.
            { tag: "tunnel server", connection: Connection.Connected, hasServer: true,
              serverName: "Oslo", tunnelServer: "Riga", subscriptionName: "Sub", down: 0, up: 0,
              line1: "Connected  00:01:02", line2: "Riga", line3: "↓ 0 B/s   ↑ 0 B/s" },
            { tag: "disconnecting", connection: Connection.Disconnecting, hasServer: true,
              serverName: "Oslo", subscriptionName: "Sub", down: 0, up: 0,
              line1: "Disconnecting…", line2: "Oslo", line3: "Sub" },
            { tag: "error", connection: Connection.Error, hasServer: true,
              serverName: "Oslo", subscriptionName: "Sub", down: 0, up: 0,
              line1: "Connection failed", line2: "Oslo", line3: "" }
        ]
    }
    function test_lines(data) {
        const panel = createTemporaryObject(panelComponent, testCase, {
            connectionState: data.connection, duration: "00:01:02", hasServer: data.hasServer,
            serverName: data.serverName, subscriptionName: data.subscriptionName,
            tunnelServer: data.tunnelServer || "", downloadSpeed: data.down, uploadSpeed: data.up
        })
        compare(panel.line1, data.line1)
        compare(panel.line2, data.line2)
        compare(panel.line3, data.line3)
    }

    function test_accessibleNameFollowsConnection() {
        const panel = createTemporaryObject(panelComponent, testCase,
                                            { connectionState: Connection.Connected })
        compare(panel.Accessible.name, "Disconnect")
        panel.connectionState = Connection.Disconnected
        compare(panel.Accessible.name, "Connect")
    }

    // A failure stays on the panel with its cause; "Logs" only where the log tells more, "Try
    // again" asks for the connection again, the cross dismisses it.
    function test_errorOffersLogsAndRetry() {
        const panel = createTemporaryObject(panelComponent, testCase, {
            connectionState: Connection.Error, hasServer: true, serverName: "Oslo",
            errorText: "Could not connect: core did not start", errorHasLogs: true, width: 400
        })
        const cause = findChild(panel, "tunnelError")
        const logs = findChild(panel, "tunnelErrorLogs")
        const retry = findChild(panel, "tunnelErrorRetry")
        const dismiss = findChild(panel, "tunnelErrorDismiss")
        verify(cause.visible)
        verify(logs.visible)
        verify(retry.visible)
        verify(dismiss.visible)
        compare(cause.text, "Could not connect: core did not start")
        compare(panel.Accessible.name, "Try again")
        compare(panel.Accessible.description, "Could not connect: core did not start")

        const logsAsked = createTemporaryObject(signalSpy, testCase,
                                                { target: panel, signalName: "logsRequested" })
        const retried = createTemporaryObject(signalSpy, testCase,
                                              { target: panel, signalName: "retryRequested" })
        const dismissed = createTemporaryObject(signalSpy, testCase,
                                                { target: panel, signalName: "dismissRequested" })
        mouseClick(logs)
        mouseClick(retry)
        mouseClick(dismiss)
        compare(logsAsked.count, 1)
        compare(retried.count, 1)
        compare(dismissed.count, 1)

        // The system's refusal: nothing in the log to read.
        panel.errorHasLogs = false
        verify(!logs.visible)
        panel.connectionState = Connection.Connected
        verify(!cause.visible && !retry.visible && !dismiss.visible)
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
