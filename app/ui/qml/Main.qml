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

    // The stack of screens once the controller is ready and the screens are loaded, else null.
    readonly property var stack: screens.status === Loader.Ready ? screens.item : null
    // The screen in front, or null while loading.
    readonly property Item currentScreen: stack ? stack.currentScreen : null

    function openCatalog() {
        if (stack)
            stack.openCatalog()
    }
    function openSettings() {
        if (stack)
            stack.openSettings()
    }
    function openManualEntry() {
        if (stack)
            stack.openManualEntry()
    }
    function openServerDetails(subId, index) {
        if (stack)
            stack.openServerDetails(subId, index)
    }
    // Opens the add sheet over the screen in front and returns it (null while loading).
    function showAddSheet(json) {
        return currentScreen && currentScreen.showAddSheet ? currentScreen.showAddSheet(json === true)
                                                           : null
    }

    // The first frame shows the light loading page, so the window appears early; the screens
    // are compiled and built right after it and then replace that page.
    property bool firstFrameShown: false
    Connections {
        target: window
        enabled: !window.firstFrameShown
        function onFrameSwapped() {
            window.firstFrameShown = true
        }
    }
    Loader {
        id: screens
        anchors.fill: parent
        active: window.firstFrameShown && App.ready && App.initError === ""
        visible: status === Loader.Ready
        source: "Navigator.qml"
    }
    Loader {
        anchors.fill: parent
        active: !screens.visible
        sourceComponent: App.initError !== "" ? errorPage : loadingPage
    }

    // Controller messages, and links that could not be opened, show on the screen in front; those
    // that come while the screens are still loading wait for them.
    property var waitingMessages: []
    onCurrentScreenChanged: {
        if (!currentScreen || !currentScreen.showMessage || waitingMessages.length === 0)
            return
        const waiting = waitingMessages
        waitingMessages = []
        for (const message of waiting)
            currentScreen.showMessage(message.text, message.ok)
    }
    Connections {
        target: Messages
        function onMessage(text, ok) {
            const screen = window.currentScreen
            if (screen && screen.showMessage)
                screen.showMessage(text, ok)
            else
                window.waitingMessages = window.waitingMessages.concat([{ text: text, ok: ok }])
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
}
