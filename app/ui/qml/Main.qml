import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Controls.Material

// The window: loading page until the controller is ready, then first run or home.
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

    Loader {
        anchors.fill: parent
        sourceComponent: App.initError !== "" ? errorPage
                       : !App.ready ? loadingPage
                       : App.onboarded ? homeScreen : firstRun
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
        id: firstRun
        FirstRunPage {}
    }
    Component {
        id: homeScreen
        HomeScreen {}
    }
}
