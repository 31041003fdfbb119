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

    function test_haveAKeyOpensTheSheetForSubscriptions() {
        const screen = createTemporaryObject(onboardingComponent, testCase)
        mouseClick(findChild(screen, "onboardingHaveKey"))
        tryCompare(screen.addSheet, "opened", true)
        verify(!screen.addSheet.json)
    }

    function test_wantToBuyAsksForTheCatalog() {
        const screen = createTemporaryObject(onboardingComponent, testCase)
        catalogSpy.target = screen
        catalogSpy.clear()
        mouseClick(findChild(screen, "onboardingBuy"))
        compare(catalogSpy.count, 1)
        verify(!screen.addSheet.visible)
    }
}
