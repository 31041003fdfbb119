import QtQuick
import QtTest
import Zelvan.Ui

TestCase {
    id: testCase
    name: "OnboardingScreen"
    width: 420
    height: 780
    when: windowShown
    // A TestCase hides itself; the screens under it must take presses.
    visible: true

    Component {
        id: onboardingComponent
        OnboardingScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    SignalSpy {
        id: catalogSpy
        signalName: "catalogRequested"
    }
    SignalSpy {
        id: sheetSpy
        signalName: "addSheetRequested"
    }

    function test_haveAKeyOpensTheSheetForSubscriptions() {
        const screen = createTemporaryObject(onboardingComponent, testCase)
        sheetSpy.target = screen
        sheetSpy.clear()
        mouseClick(findChild(screen, "onboardingHaveKey"))
        compare(sheetSpy.count, 1)
        compare(sheetSpy.signalArguments[0][0], false)
    }

    function test_wantToBuyAsksForTheCatalog() {
        const screen = createTemporaryObject(onboardingComponent, testCase)
        catalogSpy.target = screen
        catalogSpy.clear()
        sheetSpy.target = screen
        sheetSpy.clear()
        mouseClick(findChild(screen, "onboardingBuy"))
        compare(catalogSpy.count, 1)
        compare(sheetSpy.count, 0)
    }
}
