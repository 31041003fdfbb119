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
}
