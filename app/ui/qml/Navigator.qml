import QtQuick
import Zelvan.Ui
import QtQuick.Controls

// The stack of screens: its base is the first-run screen or home, in the same place under any
// screen pushed over it; pushed screens are popped by their back action.
StackView {
    id: navigator
    // A screen asks for the window's add sheet.
    signal addSheetRequested(bool json)
    // A screen has a message for the window's bar.
    signal messageRequested(string text, var ok)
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
    function openSettings() {
        push(settingsScreen)
    }
    function openManualEntry() {
        push(manualScreen)
    }
    function openServerDetails(subId, index) {
        push(detailsScreen, { subscriptionId: subId, index: index })
    }
    // Back to whatever lies under `screen`.
    function close(screen) {
        const index = screen.StackView.index
        if (screen.StackView.view === navigator && index > 0)
            pop(get(index - 1))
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
            onAddSheetRequested: json => navigator.addSheetRequested(json)
        }
    }
    Component {
        id: homeScreen
        HomeScreen {
            onCatalogRequested: navigator.openCatalog()
            onSettingsRequested: navigator.openSettings()
            onManualRequested: navigator.openManualEntry()
            onDetailsRequested: (subId, index) => navigator.openServerDetails(subId, index)
            onAddSheetRequested: json => navigator.addSheetRequested(json)
        }
    }
    Component {
        id: catalogScreen
        CatalogScreen {
            id: catalog
            onCloseRequested: navigator.close(catalog)
            onAddSheetRequested: json => navigator.addSheetRequested(json)
        }
    }
    Component {
        id: settingsScreen
        SettingsScreen {
            id: settingsPage
            onCloseRequested: navigator.close(settingsPage)
            onRoutingRequested: navigator.push(routingScreen)
            onAboutRequested: navigator.push(infoScreen)
        }
    }
    Component {
        id: infoScreen
        InfoScreen {
            id: infoPage
            onCloseRequested: navigator.close(infoPage)
            onMessageRequested: (text, ok) => navigator.messageRequested(text, ok)
            onLicensesRequested: navigator.push(licensesScreen)
        }
    }
    Component {
        id: licensesScreen
        LicensesScreen {
            id: licensesPage
            onCloseRequested: navigator.close(licensesPage)
        }
    }
    Component {
        id: detailsScreen
        ServerDetailsScreen {
            id: detailsPage
            onCloseRequested: navigator.close(detailsPage)
            onMessageRequested: (text, ok) => navigator.messageRequested(text, ok)
        }
    }
    Component {
        id: manualScreen
        ManualServerScreen {
            id: manualPage
            onCloseRequested: navigator.close(manualPage)
        }
    }
    Component {
        id: routingScreen
        RoutingScreen {
            id: routing
            onCloseRequested: navigator.close(routing)
        }
    }
}
