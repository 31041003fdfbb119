import QtQuick
import QtTest
import Zelvan.Ui

// A server's details by its kind: a link's fields with its copy button, QR code and collapsible
// JSON; a JSON configuration; a locked server, which shows nothing of its settings. The keyboard
// walks each in the order drawn.
TestCase {
    id: testCase
    name: "ServerDetails"
    width: 420
    height: 600
    when: windowShown
    visible: true

    Component {
        id: screenComponent
        ServerDetailsScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    SignalSpy {
        id: messages
        signalName: "messageRequested"
    }

    function openScreen(subId, index) {
        const screen = createTemporaryObject(screenComponent, testCase,
                                             { subscriptionId: subId, index: index })
        messages.clear()
        messages.target = screen
        return screen
    }
    function shown(screen, name) {
        const item = findChild(screen, name)
        verify(item, name)
        for (let p = item; p && p !== screen; p = p.parent) {
            if (!p.visible)
                return false
        }
        return true
    }
    // The objectNames Tab reaches from the back arrow, until it comes round again.
    function tabWalk(screen) {
        const window = screen.Window.window
        findChild(screen, "backButton").forceActiveFocus(Qt.TabFocusReason)
        const walked = ["backButton"]
        for (let i = 0; i < 10; ++i) {
            keyClick(Qt.Key_Tab)
            if (window.activeFocusItem.objectName === "backButton")
                break
            walked.push(window.activeFocusItem.objectName)
        }
        return walked
    }

    function test_eachKindHasItsView_data() {
        return [
            { tag: "link", subId: "collapsed001", title: "Oslo", view: "fieldsView",
              visible: ["copyLinkButton", "linkQr", "jsonToggle"],
              hidden: ["copyJsonButton", "lockedView"],
              tabs: ["backButton", "copyLinkButton", "jsonToggle"] },
            { tag: "JSON", subId: "config000001", title: "Lisbon", view: "jsonView",
              visible: ["copyJsonButton", "jsonText"],
              hidden: ["copyLinkButton", "linkQr", "jsonToggle", "lockedView"],
              tabs: ["backButton", "copyJsonButton"] },
            { tag: "locked", subId: "sealed000001", title: "Vienna", view: "lockedView",
              visible: [],
              hidden: ["copyLinkButton", "linkQr", "jsonToggle", "copyJsonButton", "jsonText"],
              tabs: ["backButton"] }
        ]
    }
    function test_eachKindHasItsView(data) {
        const screen = openScreen(data.subId, 0)
        verify(screen.details.found)
        compare(screen.details.title, data.title)
        for (const view of ["fieldsView", "jsonView", "lockedView"])
            compare(shown(screen, view), view === data.view, view)
        for (const name of data.visible)
            verify(shown(screen, name), name + " shows")
        for (const name of data.hidden)
            verify(!shown(screen, name), name + " is hidden")
        compare(tabWalk(screen), data.tabs)
        if (data.tag === "locked") {
            // Nothing of the settings reaches the screen, not even hidden.
            compare(screen.details.link, "")
            compare(screen.details.prettyJson, "")
            compare(screen.details.fields.length, 0)
        }
    }

    function test_copiesWithAMessage_data() {
        return [
            { tag: "link", subId: "collapsed001", button: "copyLinkButton",
              copied: "ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:8388#Oslo", message: "Link copied" },
            { tag: "JSON", subId: "config000001", button: "copyJsonButton", copied: "outbounds",
              message: "JSON copied" }
        ]
    }
    function test_copiesWithAMessage(data) {
        const screen = openScreen(data.subId, 0)
        TestHooks.setClipboard("")
        const button = findChild(screen, data.button)
        button.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        verify(App.clipboardText().indexOf(data.copied) >= 0, App.clipboardText())
        compare(messages.count, 1)
        compare(messages.signalArguments[0][0], data.message)
        compare(messages.signalArguments[0][1], true)
    }

    // The link's JSON opens and closes from the keyboard too.
    function test_jsonToggleByKeys() {
        const screen = openScreen("collapsed001", 0)
        const toggle = findChild(screen, "jsonToggle")
        verify(!shown(screen, "fieldsJson"))
        toggle.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        verify(shown(screen, "fieldsJson"))
        verify(findChild(screen, "fieldsJson").text.indexOf("\"outbounds\"") >= 0)
        keyClick(Qt.Key_Space)
        verify(!shown(screen, "fieldsJson"))
    }
}
