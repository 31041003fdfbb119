import QtQuick
import QtTest
import Zelvan.Ui

// The licence page: an entry opens its full text, back returns to the list where it was left,
// and only a second back leaves the page.
TestCase {
    id: testCase
    name: "LicensesScreen"
    width: 420
    // Short enough that the list scrolls.
    height: 360
    when: windowShown
    visible: true

    Component {
        id: screenComponent
        LicensesScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    SignalSpy {
        id: closeSpy
        signalName: "closeRequested"
    }

    function test_entryOpensItsTextAndBackKeepsThePlace() {
        const screen = createTemporaryObject(screenComponent, testCase)
        closeSpy.target = screen
        closeSpy.clear()
        const list = findChild(screen, "licenseList")
        const text = findChild(screen, "licenseText")
        list.positionViewAtIndex(3, ListView.Beginning)
        const place = list.contentY
        verify(place > 0)

        const qt = findChild(screen, "license_3")
        compare(qt.title, "Qt 6")
        mouseClick(qt)
        verify(!list.visible)
        verify(findChild(screen, "licenseTextView").visible)
        compare(findChild(screen, "licensesTitle").title, "Qt 6")
        verify(text.text.startsWith("Copyright "))
        verify(text.text.indexOf("GNU LESSER GENERAL PUBLIC LICENSE") > 0)
        verify(text.text.indexOf("GNU GENERAL PUBLIC LICENSE") > 0)

        // Its source is a press away.
        TestHooks.clearOpenedUrls()
        mouseClick(findChild(screen, "licenseSource"))
        compare(TestHooks.openedUrls, ["https://code.qt.io/"])

        // The text reads with the keys, and can be selected and copied.
        const view = findChild(screen, "licenseTextView")
        tryVerify(() => view.contentHeight > 10 * view.height)
        keyClick(Qt.Key_PageDown)
        verify(view.contentY > 0)
        text.selectAll()
        compare(text.selectedText, text.text)

        keyClick(Qt.Key_Escape)
        verify(list.visible)
        compare(list.contentY, place)
        compare(findChild(screen, "licensesTitle").title, "Open-source licenses")
        compare(closeSpy.count, 0)
        keyClick(Qt.Key_Escape)
        compare(closeSpy.count, 1)
    }

}
