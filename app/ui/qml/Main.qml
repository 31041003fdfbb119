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
    readonly property alias addSheet: addSheet
    readonly property alias messageBar: messageBar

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
    // Opens the window's add sheet over the screen in front and returns it (null while
    // loading). When something is added through it, that screen hears of it (sheetAdded).
    function showAddSheet(json) {
        if (!currentScreen)
            return null
        addSheet.owner = currentScreen
        addSheet.show(json === true)
        return addSheet
    }
    // Shows a message on the window's bar, over whichever screen is in front.
    function showMessage(text, ok) {
        messageBar.show(text, ok)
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

    // Controller messages, and links that could not be opened, show once the screens are there;
    // those that come while they are still loading wait for them.
    property var waitingMessages: []
    onCurrentScreenChanged: {
        if (!currentScreen || waitingMessages.length === 0)
            return
        const waiting = waitingMessages
        waitingMessages = []
        for (const message of waiting)
            showMessage(message.text, message.ok)
    }
    Connections {
        target: Messages
        function onMessage(text, ok) {
            if (window.currentScreen)
                window.showMessage(text, ok)
            else
                window.waitingMessages = window.waitingMessages.concat([{ text: text, ok: ok }])
        }
    }
    // What a request made in this window came to: a connect, a refresh.
    Connections {
        target: Connection
        function onMessage(text, ok) {
            window.showMessage(text, ok)
        }
    }
    Connections {
        target: Home
        function onMessage(text, ok) {
            window.showMessage(text, ok)
        }
    }
    Connections {
        target: window.stack
        function onAddSheetRequested(json) {
            window.showAddSheet(json)
        }
        function onMessageRequested(text, ok) {
            window.showMessage(text, ok)
        }
    }

    // One message bar and one add sheet for every screen.
    MessageBar {
        id: messageBar
        objectName: "messageBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: Math.min(parent.width - 32, 560)
    }
    AddSheet {
        id: addSheet
        objectName: "addSheet"
        // The screen it was opened over.
        property Item owner
        onAdded: {
            if (owner && owner.sheetAdded)
                owner.sheetAdded()
        }
        onVisibleChanged: {
            if (owner && owner.sheetOpen !== undefined)
                owner.sheetOpen = visible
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
