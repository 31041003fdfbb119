import QtQuick
import QtTest
import Zelvan.Ui

// The manual-entry form: the fields each choice shows, the repairs a protocol switch makes, the
// messages Save finds, and a server added through it.
TestCase {
    id: testCase
    name: "ManualServerScreen"
    width: 420
    height: 900
    when: windowShown
    visible: true

    Component {
        id: screenComponent
        ManualServerScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    SignalSpy {
        id: closes
        signalName: "closeRequested"
    }

    function openScreen() {
        const screen = createTemporaryObject(screenComponent, testCase)
        closes.clear()
        closes.target = screen
        return screen
    }
    // Picks `key` in the choice row of `field`, as a user would.
    function choose(screen, field, key) {
        mouseClick(findChild(screen, field + "Choice"))
        tryCompare(screen.choiceDialog, "opened", true)
        mouseClick(findChild(screen.choiceDialog.contentItem, "choice_" + key))
        tryCompare(screen.choiceDialog, "visible", false)
    }
    function shown(screen, name) {
        const item = findChild(screen, name)
        verify(item, name)
        // A field's box is hidden with its label and message.
        return item.visible && (item.parent ? item.parent.visible : true)
    }

    function test_protocolSwitchRepairs_data() {
        return [
            { tag: "VLESS xhttp to VMess", set: { network: "xhttp" }, protocol: "vmess",
              expect: { network: "tcp", security: "tls" } },
            { tag: "VLESS REALITY to VMess", set: { security: "reality" }, protocol: "vmess",
              expect: { security: "tls" } },
            { tag: "VLESS none to Trojan", set: { security: "none" }, protocol: "trojan",
              expect: { security: "tls" } },
            { tag: "flow cleared", set: { flow: "xtls-rprx-vision" }, protocol: "trojan",
              expect: { flow: "" } },
            { tag: "443 becomes 8388", set: {}, protocol: "ss", expect: { port: "8388" } },
            { tag: "8443 stays", set: { port: "8443" }, protocol: "ss", expect: { port: "8443" } },
        ]
    }
    function test_protocolSwitchRepairs(data) {
        const screen = openScreen()
        for (const field in data.set)
            screen.entry.set(field, data.set[field])
        choose(screen, "protocol", data.protocol)
        compare(screen.form.protocol, data.protocol)
        for (const field in data.expect)
            compare(screen.form[field], data.expect[field], field)
        compare(findChild(screen, "portField").text, screen.form.port)
    }

    function test_fieldsFollowTheChoices() {
        const screen = openScreen()
        // VLESS over TCP with TLS.
        verify(shown(screen, "flowChoice"))
        verify(shown(screen, "alpnField"))
        verify(!shown(screen, "pathField"))
        verify(!shown(screen, "publicKeyField"))
        verify(!shown(screen, "methodChoice"))
        choose(screen, "network", "ws")
        verify(shown(screen, "pathField") && shown(screen, "hostField"))
        verify(!shown(screen, "flowChoice"))
        choose(screen, "network", "grpc")
        verify(shown(screen, "serviceNameField") && !shown(screen, "hostField"))
        choose(screen, "security", "reality")
        verify(shown(screen, "publicKeyField") && !shown(screen, "alpnField"))
        choose(screen, "protocol", "ss")
        verify(shown(screen, "methodChoice"))
        verify(!shown(screen, "networkChoice") && !shown(screen, "sniField"))
        choose(screen, "protocol", "hysteria2")
        verify(shown(screen, "sniField") && shown(screen, "alpnField"))
        verify(!shown(screen, "fingerprintChoice"))
    }

    // Tab walks the fields the choices show, in the order drawn, and skips the hidden ones; the
    // focused field is scrolled into view, and Return in a field saves.
    function test_keyboardWalksTheShownFields_data() {
        return [
            { tag: "VLESS over TCP with TLS", protocol: "vless",
              walk: ["backButton", "protocolChoice", "nameField", "addressField", "portField",
                     "secretField", "networkChoice", "securityChoice", "flowChoice", "sniField",
                     "fingerprintChoice", "alpnField", "saveButton"] },
            { tag: "Shadowsocks", protocol: "ss",
              walk: ["backButton", "protocolChoice", "nameField", "addressField", "portField",
                     "secretField", "methodChoice", "saveButton"] }
        ]
    }
    function test_keyboardWalksTheShownFields(data) {
        const screen = openScreen()
        screen.height = 420
        if (data.protocol !== "vless")
            choose(screen, "protocol", data.protocol)
        const window = screen.Window.window
        findChild(screen, "backButton").forceActiveFocus(Qt.TabFocusReason)
        const walked = [window.activeFocusItem.objectName]
        for (let i = 1; i < data.walk.length; ++i) {
            keyClick(Qt.Key_Tab)
            const item = window.activeFocusItem
            walked.push(item.objectName)
            const top = item.mapToItem(screen, 0, 0).y
            verify(top >= 0 && top + item.height <= screen.height, item.objectName + " is in view")
        }
        compare(walked, data.walk)

        // Return in a field saves: an empty form shows its problems.
        findChild(screen, "addressField").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        verify(findChild(screen, "addressProblem").visible)
    }

    function test_saveShowsEachProblemUnderItsField_data() {
        return [
            { tag: "empty form", set: {},
              problems: { address: "Enter the server address", secret: "Enter the UUID" } },
            { tag: "a scheme", set: { address: "https://x.example", secret: "u" },
              problems: { address: "Domain or IP only, no https://" } },
            { tag: "port 65536", set: { address: "x.example", port: "65536", secret: "u" },
              problems: { port: "Port 1–65535" } },
            { tag: "spaced secret", set: { address: "x.example", secret: "a b" },
              problems: { secret: "No spaces" } },
            { tag: "REALITY", set: { address: "x.example", secret: "u", security: "reality" },
              problems: { sni: "Required", publicKey: "Required" } },
        ]
    }
    function test_saveShowsEachProblemUnderItsField(data) {
        const screen = openScreen()
        for (const field in data.set)
            screen.entry.set(field, data.set[field])
        // Nothing is checked while typing.
        for (const field of ["address", "port", "secret", "sni", "publicKey"])
            verify(!findChild(screen, field + "Problem").visible, field)
        mouseClick(findChild(screen, "saveButton"))
        for (const field of ["address", "port", "secret", "sni", "publicKey"]) {
            const label = findChild(screen, field + "Problem")
            const expected = data.problems[field] || ""
            compare(label.visible, expected !== "", field)
            compare(label.text, expected, field)
            // The field's own border says so too.
            compare(findChild(screen, field + "Field").failed, expected !== "", field)
        }
        verify(!screen.entry.busy)
        compare(closes.count, 0)
    }

    function test_typedServerIsAddedAndTheScreenCloses() {
        const screen = openScreen()
        const address = findChild(screen, "addressField")
        mouseClick(address)
        for (const c of "127.0.0.1")
            keyClick(c)
        compare(screen.form.address, "127.0.0.1")
        screen.entry.set("secret", "7f1c2e4a-1b2c-4d5e-8f90-123456789abc")
        screen.entry.set("name", "Typed by hand")
        choose(screen, "security", "none")
        compare(screen.entry.link(), "vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@127.0.0.1:443"
                                     + "?encryption=none&type=tcp&security=none#Typed%20by%20hand")
        mouseClick(findChild(screen, "saveButton"))
        verify(screen.entry.busy)
        verify(!findChild(screen, "saveButton").enabled)
        tryCompare(closes, "count", 1)
        compare(screen.entry.error, "")
    }
}
