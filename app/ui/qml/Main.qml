import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Controls.Material

// The window: loading page until the controller is ready, then a stack of screens whose base is
// the first-run screen or home; other screens are pushed over it and popped by their back action.
ApplicationWindow {
    id: window
    title: "Zelvan"
    width: 420
    height: 780
    minimumWidth: 360
    minimumHeight: 560
    // The host shows the window once the first frame is drawn.
    visible: false
    color: Brand.surface

    Material.theme: Brand.dark ? Material.Dark : Material.Light
    Material.accent: Brand.primary
    Material.primary: Brand.primary
    Material.background: Brand.surface
    Material.foreground: Brand.text

    // The stack of screens once the controller is ready, else null.
    readonly property var stack: pages.item && pages.item.depth !== undefined ? pages.item : null
    // The screen in front, or null while loading.
    readonly property Item currentScreen: {
        const top = stack ? stack.currentItem : null
        if (!top)
            return null
        return top.screen !== undefined ? top.screen : top
    }

    function openCatalog() {
        if (stack)
            stack.push(catalogScreen)
    }
    // Opens the add sheet over the screen in front and returns it (null while loading).
    function showAddSheet(json) {
        return currentScreen && currentScreen.showAddSheet ? currentScreen.showAddSheet(json === true)
                                                           : null
    }

    Loader {
        id: pages
        anchors.fill: parent
        sourceComponent: App.initError !== "" ? errorPage
                       : !App.ready ? loadingPage
                       : navigator
    }

    // Controller messages, and links that could not be opened, show on the screen in front.
    Connections {
        target: App
        function onMessage(text, ok) {
            const screen = window.currentScreen
            if (screen && screen.showMessage)
                screen.showMessage(text, ok)
        }
    }

    Component {
        id: loadingPage
        LoadingPage {}
    }
    Component {
        id: errorPage
        ErrorPage {
            reason: App.initError
            onRetry: App.start()
        }
    }
    Component {
        id: navigator
        StackView {
            initialItem: basePage
        }
    }
    // First run until it is over, then home, in the same place under any pushed screen.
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
            onCatalogRequested: window.openCatalog()
        }
    }
    Component {
        id: homeScreen
        HomeScreen {
            onCatalogRequested: window.openCatalog()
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
