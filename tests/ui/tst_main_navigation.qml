import QtQuick
import QtTest
import Zelvan.Ui

// The window's stack: the catalog goes over the base screen, its back action returns, messages
// show on the window's one bar, and the window's one add sheet opens over the screen that asks.
TestCase {
    id: testCase
    name: "MainNavigation"
    when: windowShown

    Component {
        id: mainComponent
        Main {}
    }

    function openWindow() {
        const window = createTemporaryObject(mainComponent, testCase)
        // The screens come after the window's first frame; this window is never shown.
        window.firstFrameShown = true
        tryVerify(() => window.stack !== null && window.currentScreen !== null)
        return window
    }
    function openCatalog(window) {
        window.openCatalog()
        tryCompare(window.stack, "depth", 2)
        tryCompare(window.stack, "busy", false)
        return window.currentScreen
    }

    function test_catalogPushesAndPops() {
        const window = openWindow()
        const base = window.currentScreen
        verify(base.addSheetRequested)

        const catalog = openCatalog(window)
        verify(catalog !== base)
        verify(catalog.closeRequested)

        catalog.closeRequested()
        tryCompare(window.stack, "depth", 1)
        compare(window.currentScreen, base)
    }

    // Whatever screen is in front, its messages and the controller's show on the window's one
    // bar; no screen has a bar of its own.
    function test_messagesShowOnTheWindowsBar_data() {
        return [{ tag: "catalog" }, { tag: "settings" }, { tag: "about" }]
    }
    function test_messagesShowOnTheWindowsBar(data) {
        const window = openWindow()
        if (data.tag === "catalog") {
            window.openCatalog()
        } else {
            window.openSettings()
            if (data.tag === "about") {
                tryCompare(window.stack, "busy", false)
                window.currentScreen.aboutRequested()
            }
        }
        tryCompare(window.stack, "depth", data.tag === "about" ? 3 : 2)
        tryCompare(window.stack, "busy", false)
        const screen = window.currentScreen
        compare(findChild(screen, "messageBar"), null)

        // A link that cannot be opened: the controller's message.
        verify(!App.openUrl("file:///etc/passwd"))
        compare(window.messageBar.text, "Could not open file:///etc/passwd")
        compare(window.messageBar.ok, false)

        if (data.tag === "about") {
            screen.copyHwid()
            compare(window.messageBar.text, "HWID copied")
            compare(window.messageBar.ok, true)
        }
    }

    function test_homeAsksForTheWindowsSheet_data() {
        return [{ tag: "subscription", json: false }, { tag: "JSON", json: true }]
    }
    function test_homeAsksForTheWindowsSheet(data) {
        const window = openWindow()
        const home = window.currentScreen
        home.addSheetRequested(data.json)
        tryCompare(window.addSheet, "opened", true)
        compare(window.addSheet.json, data.json)
        window.addSheet.close()
        tryCompare(window.addSheet, "visible", false)
    }

    function test_addedThroughTheSheetTheCatalogCloses() {
        const window = openWindow()
        const catalog = openCatalog(window)
        findChild(catalog, "catalogHaveLink").clicked()  // the window is not shown: no mouse
        const sheet = window.addSheet
        tryCompare(sheet, "opened", true)
        verify(!sheet.json)
        // While it is open, Escape is the sheet's, not the catalog's.
        verify(catalog.sheetOpen)

        // A failed add keeps both open.
        sheet.text = "not a link"
        sheet.add()
        tryCompare(sheet, "error", "This is not a VPN link")
        compare(window.stack.depth, 2)

        sheet.text = "vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@127.0.0.1:4435"
                     + "?type=tcp&security=none#Catalog"
        sheet.add()
        tryCompare(window.stack, "depth", 1)
        tryCompare(sheet, "visible", false)
        verify(!catalog.sheetOpen)
    }
}
