import QtQuick
import QtTest
import Zelvan.Ui

// The window's stack: the catalog goes over the base screen, its back action returns, and
// messages reach the screen in front.
TestCase {
    id: testCase
    name: "MainNavigation"
    when: windowShown

    Component {
        id: mainComponent
        Main {}
    }

    function test_catalogPushesAndPops() {
        const window = createTemporaryObject(mainComponent, testCase)
        // The screens come after the window's first frame; this window is never shown.
        window.firstFrameShown = true
        tryVerify(() => window.stack !== null && window.currentScreen !== null)
        const base = window.currentScreen
        verify(base.showAddSheet)

        window.openCatalog()
        tryCompare(window.stack, "depth", 2)
        tryCompare(window.stack, "busy", false)
        const catalog = window.currentScreen
        verify(catalog !== base)
        verify(catalog.closeRequested)

        // Failures to open a link show on the catalog, not on the hidden screen below.
        verify(!App.openUrl("file:///etc/passwd"))
        const bar = findChild(catalog, "messageBar")
        compare(bar.text, "Could not open file:///etc/passwd")
        compare(bar.ok, false)
        compare(findChild(base, "messageBar").text, "")

        catalog.closeRequested()
        tryCompare(window.stack, "depth", 1)
        compare(window.currentScreen, base)
    }
}
