import QtQuick
import QtTest
import Zelvan.Ui

// The settings screen over the test controller: its editors, their range messages, reset, the
// logs, and the one reconnect when the screen is left after tunnel settings changed.
TestCase {
    id: testCase
    name: "SettingsScreen"
    width: 420
    height: 780
    when: windowShown
    visible: true

    Component {
        id: screenComponent
        SettingsScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    SignalSpy {
        id: messages
        target: Messages
        signalName: "message"
    }
    SignalSpy {
        id: saves
        target: Settings
        signalName: "valuesChanged"
    }

    function openScreen() {
        const screen = createTemporaryObject(screenComponent, testCase)
        messages.clear()
        saves.clear()
        return screen
    }
    // Presses a row, wherever the list is scrolled.
    function press(screen, rowName) {
        const row = findChild(screen, rowName)
        verify(row && row.visible, rowName)
        row.clicked()
        return row
    }
    // Presses the row and answers its text editor with `text`.
    function editRow(screen, rowName, text) {
        press(screen, rowName)
        tryCompare(screen.textDialog, "opened", true)
        screen.textDialog.field.text = text
        screen.textDialog.accept()
        tryCompare(screen.textDialog, "visible", false)
    }

    function cleanup() {
        TestHooks.disconnectTunnel()
        Settings.reset()
        tryVerify(() => Settings.values.mtu === 1500 && !Settings.values.fragment)
    }

    function test_numberEditors_data() {
        return [
            { tag: "MTU below its range", row: "mtuRow", key: "mtu", text: "1279",
              value: 1500, error: "Enter a number from 1280 to 9000" },
            { tag: "MTU at its top", row: "mtuRow", key: "mtu", text: "9000", value: 9000 },
            { tag: "not a number", row: "mtuRow", key: "mtu", text: "15oo", value: 1500,
              error: "Enter a number from 1280 to 9000" },
            { tag: "spaces around", row: "mtuRow", key: "mtu", text: " 1400 ", value: 1400 },
            { tag: "mux concurrency", row: "muxConcurrencyRow", key: "muxConcurrency", text: "129",
              value: 8, error: "Enter a number from 1 to 128", show: "mux" },
            { tag: "SOCKS port", row: "socksPortRow", key: "socksPort", text: "1023",
              value: 10808, error: "Enter a number from 1024 to 65535", show: "localProxy" },
            { tag: "HTTP port", row: "httpPortRow", key: "httpPort", text: "8118", value: 8118,
              show: "localProxy" },
        ]
    }
    function test_numberEditors(data) {
        if (data.show)
            Settings.set(data.show, true)
        const screen = openScreen()
        editRow(screen, data.row, data.text)
        compare(Settings.values[data.key], data.value)
        if (data.error) {
            compare(messages.count, 1)
            compare(messages.signalArguments[0][0], data.error)
            compare(messages.signalArguments[0][1], false)
        } else {
            compare(messages.count, 0)
            compare(findChild(screen, data.row).subtitle, String(data.value))
        }
    }

    function test_editorHintShowsTheRange() {
        const screen = openScreen()
        press(screen, "mtuRow")
        tryCompare(screen.textDialog, "opened", true)
        compare(screen.textDialog.field.placeholderText, "1280–9000")
        compare(screen.textDialog.field.text, "1500")
        screen.textDialog.reject()
    }

    function test_fragmentRowsFollowTheSwitch() {
        const screen = openScreen()
        const rows = ["fragmentPacketsRow", "fragmentLengthRow", "fragmentIntervalRow"]
        for (const name of rows)
            verify(!findChild(screen, name).visible, name)
        press(screen, "fragmentRow")
        compare(Settings.values.fragment, true)
        for (const name of rows)
            verify(findChild(screen, name).visible, name)
        editRow(screen, "fragmentLengthRow", "50-80")
        press(screen, "fragmentRow")
        for (const name of rows)
            verify(!findChild(screen, name).visible, name)
        // Hidden, not forgotten.
        compare(Settings.values.fragmentLength, "50-80")
    }

    function test_sameTextSavesNothingAndBlankPingUrlIsTheDefault() {
        const screen = openScreen()
        editRow(screen, "dnsRow", "1.1.1.1, 8.8.8.8")
        compare(saves.count, 0)

        editRow(screen, "pingUrlRow", "http://127.0.0.1:9/check")
        compare(Settings.values.pingUrl, "http://127.0.0.1:9/check")
        editRow(screen, "pingUrlRow", "   ")
        compare(Settings.values.pingUrl, Settings.defaultPingUrl)
        compare(findChild(screen, "pingUrlRow").subtitle, Settings.defaultPingUrl)
    }

    function test_choicesShowTheirOptionAndSaveOnlyANewOne() {
        const screen = openScreen()
        const row = findChild(screen, "ipModeRow")
        compare(row.value, "Auto")
        row.clicked()
        tryCompare(screen.choiceDialog, "opened", true)
        mouseClick(findChild(screen.choiceDialog.contentItem, "choice_auto"))
        tryCompare(screen.choiceDialog, "visible", false)
        compare(saves.count, 0)

        row.clicked()
        tryCompare(screen.choiceDialog, "opened", true)
        mouseClick(findChild(screen.choiceDialog.contentItem, "choice_ipv4"))
        compare(Settings.values.ipMode, "ipv4")
        compare(row.value, "IPv4")
        verify(Settings.tunnelChanged)
    }

    function test_leavingReconnectsOnceAfterTunnelChanges() {
        TestHooks.connectTunnel()
        tryCompare(Connection, "state", Connection.Connected)
        const before = TestHooks.engineConnects()

        // Look and language do not shape the tunnel.
        let screen = openScreen()
        Settings.set("theme", "light")
        Settings.set("language", "en")
        screen.destroy()
        wait(50)
        compare(TestHooks.engineConnects(), before)

        screen = openScreen()
        editRow(screen, "dnsRow", "9.9.9.9")
        editRow(screen, "mtuRow", "1400")
        press(screen, "muxRow")
        compare(TestHooks.engineConnects(), before)  // nothing until the screen goes
        screen.destroy()
        tryVerify(() => TestHooks.engineConnects() === before + 1, 2000, "one reconnect")
        wait(50)
        compare(TestHooks.engineConnects(), before + 1)
        compare(Connection.state, Connection.Connected)
    }

    function test_noReconnectWhileDisconnected() {
        const screen = openScreen()
        const before = TestHooks.engineConnects()
        editRow(screen, "dnsRow", "9.9.9.9")
        screen.destroy()
        wait(50)
        compare(TestHooks.engineConnects(), before)
        compare(Connection.state, Connection.Disconnected)
    }

    function test_resetKeepsTheLanguageOnlyOnYes() {
        Settings.set("theme", "light")
        Settings.set("mux", true)
        const screen = openScreen()
        press(screen, "resetRow")
        tryCompare(screen.resetDialog, "opened", true)
        screen.resetDialog.reject()
        compare(Settings.values.theme, "light")

        press(screen, "resetRow")
        tryCompare(screen.resetDialog, "opened", true)
        mouseClick(findChild(screen.resetDialog.footer, "dialogAccept"))
        compare(Settings.values.theme, "dark")
        compare(Settings.values.mux, false)
        compare(Settings.values.language, "en")
        tryCompare(App, "dark", true)
    }

    function test_logsShowTheEndAndCopy() {
        TestHooks.connectTunnel()  // the engine exists once it was used
        const screen = openScreen()
        press(screen, "logsRow")
        const dialog = screen.logsDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.logText, "first line\nlast line")
        const area = findChild(dialog.contentItem, "logText")
        compare(area.cursorPosition, area.length)
        TestHooks.setClipboard("")
        mouseClick(findChild(dialog.footer, "logsCopy"))
        compare(App.clipboardText(), "first line\nlast line")
        verify(dialog.visible)
        mouseClick(findChild(dialog.footer, "logsClose"))
        tryCompare(dialog, "visible", false)
    }

    function test_aboutRowShowsTheCoreVersion() {
        TestHooks.connectTunnel()
        const screen = openScreen()
        tryCompare(Settings, "coreVersion", "Xray 25.3.6 (Xray, Penetrates Everything.)")
        compare(findChild(screen, "aboutRow").subtitle, "Zelvan " + App.version + " · Xray 25.3.6")
    }

    // The order a keyboard user walks through the screen: the way back, then the rows as drawn.
    // The list scrolls to the row that takes the focus, and Enter or Space opens its editor.
    function test_keyboardWalksTheRowsInOrder() {
        const screen = openScreen()
        const window = screen.Window.window
        findChild(screen, "backButton").forceActiveFocus(Qt.TabFocusReason)
        const expected = ["backButton", "languageRow", "themeRow", "routingRow", "fragmentRow",
                          "muxRow", "ipModeRow", "dnsRow", "mtuRow", "lockdownRow", "localProxyRow",
                          "autoConnectRow", "pingUrlRow", "resetRow", "logsRow", "aboutRow"]
        const walked = [window.activeFocusItem.objectName]
        for (let i = 1; i < expected.length; ++i) {
            keyClick(Qt.Key_Tab)
            walked.push(window.activeFocusItem.objectName)
        }
        compare(walked, expected)

        const list = findChild(screen, "settingsList")
        const about = findChild(screen, "aboutRow")
        verify(about.visualFocus)
        const top = about.mapToItem(list, 0, 0).y
        verify(top >= 0 && top + about.height <= list.height, "the focused row is in view")

        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)  // back to Logs
        keyClick(Qt.Key_Return)
        tryCompare(screen.logsDialog, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(screen.logsDialog, "visible", false)
        // Back where it was, ring and all.
        compare(window.activeFocusItem.objectName, "logsRow")
        verify(window.activeFocusItem.visualFocus)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)  // Reset
        keyClick(Qt.Key_Space)
        tryCompare(screen.resetDialog, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(screen.resetDialog, "visible", false)
    }
}
