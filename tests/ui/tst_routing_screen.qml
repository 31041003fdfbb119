import QtQuick
import QtTest
import Zelvan.Ui

// The routing screen writes only when something changed, and only when it is left.
TestCase {
    id: testCase
    name: "RoutingScreen"
    width: 420
    height: 780
    when: windowShown
    visible: true

    Component {
        id: screenComponent
        RoutingScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    SignalSpy {
        id: saves
        target: Settings
        signalName: "valuesChanged"
    }
    SignalSpy {
        id: closes
        signalName: "closeRequested"
    }

    function openScreen() {
        const screen = createTemporaryObject(screenComponent, testCase)
        saves.clear()
        closes.clear()
        closes.target = screen
        return screen
    }
    function cleanup() {
        Settings.reset()
        tryVerify(() => Settings.values.directDomains === "" && !Settings.values.blockAds)
    }

    function test_untouchedItWritesNothing() {
        const screen = openScreen()
        keyClick(Qt.Key_Escape)
        compare(closes.count, 1)
        compare(screen.changed, false)
        compare(saves.count, 0)
        compare(Settings.routingSummary, "All traffic through VPN")
    }

    function test_editsAreWrittenOnLeaving() {
        const screen = openScreen()
        mouseClick(findChild(screen, "blockAdsRow"))
        screen.directField.text = "salam.tm\nexample.com"
        compare(saves.count, 0)  // nothing while the screen is up
        verify(screen.apply())
        compare(Settings.values.blockAds, true)
        compare(Settings.values.directDomains, "salam.tm\nexample.com")
        compare(Settings.values.proxyDomains, "")
        compare(Settings.routingSummary, "no ads, custom direct")
        verify(Settings.tunnelChanged)
    }

    function test_listsAreStoredAsTyped() {
        const screen = openScreen()
        screen.proxyField.text = "  domain:example.com \n\n"
        screen.goBack()
        compare(closes.count, 1)
        compare(Settings.values.proxyDomains, "  domain:example.com \n\n")
        compare(Settings.routingSummary, "custom via VPN")
    }

    // Tab walks from the switches into the lists and out of them again: a list takes no tabs.
    function test_tabMovesThroughTheLists() {
        const screen = openScreen()
        const window = screen.Window.window
        findChild(screen, "backButton").forceActiveFocus(Qt.TabFocusReason)
        const walked = []
        for (let i = 0; i < 4; ++i) {
            keyClick(Qt.Key_Tab)
            walked.push(window.activeFocusItem.objectName)
        }
        compare(walked, ["directTmRow", "blockAdsRow", "directFieldArea", "proxyFieldArea"])
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(window.activeFocusItem.objectName, "directFieldArea")
        compare(screen.directField.text, "")
        compare(screen.proxyField.text, "")
    }

    // The lists' hints wrap instead of being cut, and the field grows to show them whole.
    function test_hintsWrap() {
        const screen = openScreen()
        screen.width = 300
        for (const name of ["directField", "proxyField"]) {
            const hint = findChild(screen, name + "Hint")
            const area = findChild(screen, name + "Area")
            verify(hint.visible, name)
            verify(hint.lineCount > 1, name)
            tryVerify(() => hint.implicitHeight + area.topPadding + area.bottomPadding
                            <= findChild(screen, name + "Scroll").height, 1000, name)
        }
        screen.proxyField.text = "example.com"
        verify(!findChild(screen, "proxyFieldHint").visible)
    }
}
