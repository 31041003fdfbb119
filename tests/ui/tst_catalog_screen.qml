import QtQuick
import QtTest
import Zelvan.Ui

TestCase {
    id: testCase
    name: "CatalogScreen"
    width: 420
    height: 780
    when: windowShown
    // A TestCase hides itself; the screens under it must take presses.
    visible: true

    Component {
        id: catalogComponent
        CatalogScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    SignalSpy {
        id: closeSpy
        signalName: "closeRequested"
    }

    function openCatalog() {
        const catalog = createTemporaryObject(catalogComponent, testCase)
        closeSpy.clear()
        closeSpy.target = catalog
        TestHooks.clearOpenedUrls()
        return catalog
    }

    function test_entryOpensTheChannel() {
        const catalog = openCatalog()
        const entry = findChild(catalog, "catalogEntry")
        verify(entry)
        compare(entry.modelData.name, "Zelvan VPN")
        mouseClick(entry)
        compare(TestHooks.openedUrls, [App.telegramChannel])
        compare(closeSpy.count, 0)
    }

    function test_addedThroughItsSheetItCloses() {
        const catalog = openCatalog()
        mouseClick(findChild(catalog, "catalogHaveLink"))
        const sheet = catalog.addSheet
        tryCompare(sheet, "opened", true)
        verify(!sheet.json)

        // A failed add keeps both open.
        sheet.text = "not a link"
        sheet.add()
        tryCompare(sheet, "error", "This is not a VPN link")
        compare(closeSpy.count, 0)

        sheet.text = "vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@127.0.0.1:4435"
                     + "?type=tcp&security=none#Catalog"
        sheet.add()
        tryCompare(closeSpy, "count", 1)
        tryCompare(sheet, "visible", false)
    }

    function test_escapeClosesTheSheetBeforeTheCatalog() {
        const catalog = openCatalog()
        mouseClick(findChild(catalog, "catalogHaveLink"))
        tryCompare(catalog.addSheet, "opened", true)
        // The first Escape closes only the sheet, the next one the catalog.
        keyClick(Qt.Key_Escape)
        tryCompare(catalog.addSheet, "visible", false)
        compare(closeSpy.count, 0)
        keyClick(Qt.Key_Escape)
        compare(closeSpy.count, 1)
    }
}
