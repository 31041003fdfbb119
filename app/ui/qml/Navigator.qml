import QtQuick
import Zelvan.Ui
import QtQuick.Controls

// The stack of screens: its base is the first-run screen or home, in the same place under any
// screen pushed over it; pushed screens are popped by their back action.
StackView {
    id: navigator
    // The screen in front.
    readonly property Item currentScreen: {
        const top = currentItem
        if (!top)
            return null
        return top.screen !== undefined ? top.screen : top
    }

    function openCatalog() {
        push(catalogScreen)
    }

    initialItem: basePage

    Component {
        id: basePage
        Loader {
            readonly property Item screen: item
            sourceComponent: App.onboarded ? homeScreen : firstRun
        }
    }
    Component {
        id: firstRun
        OnboardingScreen {
            onCatalogRequested: navigator.openCatalog()
        }
    }
    Component {
        id: homeScreen
        HomeScreen {
            onCatalogRequested: navigator.openCatalog()
        }
    }
    Component {
        id: catalogScreen
        CatalogScreen {
            // Back to whatever lies under it.
            onCloseRequested: {
                if (StackView.view && StackView.index > 0)
                    StackView.view.pop(StackView.view.get(StackView.index - 1))
            }
        }
    }
}
