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

    SignalSpy {
        id: sheetSpy
        signalName: "addSheetRequested"
    }

    function test_haveALinkAsksForTheSheet() {
        const catalog = openCatalog()
        sheetSpy.clear()
        sheetSpy.target = catalog
        mouseClick(findChild(catalog, "catalogHaveLink"))
        compare(sheetSpy.count, 1)
        compare(sheetSpy.signalArguments[0][0], false)
    }

    function test_escapeClosesItUnlessTheSheetIsOpen() {
        const catalog = openCatalog()
        // The window's sheet over it takes the first Escape; the next one closes the catalog.
        catalog.sheetOpen = true
        keyClick(Qt.Key_Escape)
        compare(closeSpy.count, 0)
        catalog.sheetOpen = false
        keyClick(Qt.Key_Escape)
        compare(closeSpy.count, 1)
    }

    function test_anAddThroughTheSheetClosesIt() {
        const catalog = openCatalog()
        catalog.sheetAdded()
        compare(closeSpy.count, 1)
    }
}
