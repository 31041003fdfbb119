import QtQuick
import QtTest
import Zelvan.Ui

TestCase {
    id: testCase
    name: "ConnectPanel"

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
              line1: "Not connected", line2: "Choose a server", line3: "" }
        ]
    }
    function test_lines(data) {
        const panel = createTemporaryObject(panelComponent, testCase, {
            connectionState: data.connection, duration: "00:01:02", hasServer: data.hasServer,
            serverName: data.serverName, subscriptionName: data.subscriptionName,
            downloadSpeed: data.down, uploadSpeed: data.up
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
}
