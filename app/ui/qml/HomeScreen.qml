import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// The main screen: title bar, then the empty state or the connect panel and the list.
BrandBackground {
    id: home
    property alias addSheet: sheet
    property alias list: list
    signal catalogRequested

    function showAddSheet(json) {
        sheet.show(json)
        return sheet
    }
    function showMessage(text, ok) {
        messageBar.show(text, ok)
    }

    HomeTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        onAddSubscriptionRequested: sheet.show(false)
        onJsonRequested: sheet.show(true)
    }

    EmptyState {
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: App.subscriptionCount === 0
        onAddRequested: sheet.show(false)
        onCatalogRequested: home.catalogRequested()
    }

    ColumnLayout {
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12
        visible: App.subscriptionCount > 0

        ConnectPanel {
            Layout.fillWidth: true
            Layout.topMargin: 4
            state: App.state
            duration: App.duration
            hasServer: App.hasServer
            serverName: App.serverName
            subscriptionName: App.subscriptionCount >= 2 ? App.selectedSubName : ""
            uploadSpeed: App.uploadSpeed
            downloadSpeed: App.downloadSpeed
            onPressed: App.toggle()
        }

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: App.rows
            boundsBehavior: Flickable.DragOverBounds
            // Scrolls (and pulls) even when the rows fit.
            flickableDirection: Flickable.VerticalFlick
            ScrollBar.vertical: ScrollBar {}
            reuseItems: true

            // Pulled down past the top and let go: refresh every subscription.
            readonly property real pullDistance: 72
            onDragEnded: {
                if (contentY - originY < -pullDistance)
                    App.refreshAll()
            }

            header: Item {
                width: list.width
                height: App.refreshingAll ? 40 : 0
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    running: App.refreshingAll
                    visible: running
                }
            }

            delegate: Loader {
                id: entry
                required property int index
                required property var model
                width: ListView.view.width
                sourceComponent: model.kind === -1 ? headerRow : model.kind === -2 ? noteRow : serverRow

                Component {
                    id: headerRow
                    SubscriptionHeader {
                        objectName: "subscriptionHeader"
                        row: entry.model
                    }
                }
                Component {
                    id: noteRow
                    Label {
                        objectName: "noteRow"
                        text: Brand.tr("Серверов нет — потяните вниз, чтобы обновить",
                                       "No servers — pull down to refresh")
                        textFormat: Text.PlainText
                        color: Brand.textVariant
                        font.pixelSize: 12
                        horizontalAlignment: Text.AlignHCenter
                        topPadding: 6
                        bottomPadding: 10
                    }
                }
                Component {
                    id: serverRow
                    ServerTile {
                        objectName: "serverRow"
                        title: entry.model.title
                        subtitle: entry.model.subtitle
                        ping: entry.model.ping
                        pinging: entry.model.pinging
                        selected: entry.model.selected
                        connected: App.state === "CONNECTED"
                        onClicked: App.select(entry.model.subId, entry.model.kind)
                    }
                }
            }

            footer: Item {
                width: list.width
                height: catalog.visible ? catalog.height + 28 : 16
                BrandButton {
                    id: catalog
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                    anchors.topMargin: 10
                    visible: App.showCatalog
                    iconName: "shopping_cart"
                    text: Brand.tr("Купить VPN", "Buy VPN")
                    onClicked: home.catalogRequested()
                }
            }
        }
    }

    MessageBar {
        id: messageBar
        objectName: "messageBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: parent.width - 32
    }

    AddSheet {
        id: sheet
    }
}
