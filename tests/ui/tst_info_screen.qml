import QtQuick
import QtTest
import Zelvan.Ui

// The information screen: the core's version number, the device id copied with a message, and
// the channel opened through the system.
TestCase {
    id: testCase
    name: "InfoScreen"
    width: 420
    height: 780
    when: windowShown
    visible: true

    Component {
        id: screenComponent
        InfoScreen {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: messages
        signalName: "messageRequested"
    }

    function test_versionHwidAndChannel() {
        TestHooks.connectTunnel()  // makes the engine
        TestHooks.disconnectTunnel()
        const screen = createTemporaryObject(screenComponent, testCase)
        tryCompare(findChild(screen, "coreVersionRow"), "value", "25.3.6")

        TestHooks.setClipboard("")
        messages.target = screen
        const hwid = findChild(screen, "hwidRow")
        compare(hwid.value, "a1b2c3d4e5f60718")
        mouseClick(hwid)
        compare(App.clipboardText(), "a1b2c3d4e5f60718")
        compare(messages.count, 1)
        compare(messages.signalArguments[0][0], "HWID copied")
        compare(messages.signalArguments[0][1], true)

        TestHooks.clearOpenedUrls()
        const channel = findChild(screen, "channelRow")
        verify(!channel.subtitle.startsWith("http"))
        mouseClick(channel)
        compare(TestHooks.openedUrls, [App.telegramChannel])
    }

    // Only what can be pressed takes the focus, in the order drawn.
    function test_keyboardWalksThePressableRows() {
        const screen = createTemporaryObject(screenComponent, testCase)
        const window = screen.Window.window
        findChild(screen, "backButton").forceActiveFocus(Qt.TabFocusReason)
        const walked = [window.activeFocusItem.objectName]
        for (let i = 0; i < 3; ++i) {
            keyClick(Qt.Key_Tab)
            walked.push(window.activeFocusItem.objectName)
        }
        compare(walked, ["backButton", "channelRow", "licensesRow", "hwidRow"])
        keyClick(Qt.Key_Tab)
        compare(window.activeFocusItem.objectName, "backButton")
    }
}
