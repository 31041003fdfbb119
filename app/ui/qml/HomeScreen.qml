import QtQuick
import Zelvan.Ui
import QtQuick.Controls

// The main screen: title bar, then the empty state or the connect panel and the list. A
// subscription's menu and delete dialog belong to the screen, keyed by the subscription's id: the
// list updates rows in place and may replace the header they came from while they are open.
Item {
    id: home
    property alias addSheet: sheet
    property alias list: list
    property alias subscriptionMenu: menu
    property alias deleteDialog: confirm
    // The subscription the menu or the dialog is about: { subId, name, renewUrl, supportLink },
    // as its header showed it when the menu opened.
    property var menuTarget: ({ subId: "", name: "", renewUrl: "", supportLink: "" })
    signal catalogRequested
    signal settingsRequested
    signal manualRequested
    signal detailsRequested(string subId, int index)

    // Opens the menu of the header `row` (HomeRowsModel roles) under `anchor`.
    function openSubscriptionMenu(row, anchor) {
        menuTarget = { subId: row.subId, name: row.name, renewUrl: row.renewUrl,
                       supportLink: row.supportLink }
        const at = anchor.mapToItem(home, 0, anchor.height)
        menu.x = at.x
        menu.y = at.y
        menu.open()
    }

    function showAddSheet(json) {
        sheet.show(json)
        return sheet
    }
    function showMessage(text, ok) {
        messageBar.show(text, ok)
    }

    // Everything but the connect panel, which is drawn over it. While a tunnel runs the panel
    // changes by itself (the status once a second, the spinner while connecting) and every such
    // frame would draw all rows, the glow and the title bar again; the page is then kept as one
    // finished picture, redrawn only when something on it changes, and such a frame draws that
    // picture and the panel. Not while spinners turn in the list: each change of a kept picture
    // costs Qt a second frame. The picture is opaque (the background covers it), so it is drawn
    // without blending, by a shader effect: only where shader effects are drawn (not by Qt
    // Quick's software renderer, which redraws only what changed anyway).
    Item {
        id: page
        anchors.fill: parent
        layer.enabled: GraphicsInfo.shaderType === GraphicsInfo.RhiShader
                       && Connection.state !== Connection.Disconnected && !Home.busy
        layer.effect: ShaderEffect {
            blending: false
        }

        BrandBackground {
            anchors.fill: parent
        }

        HomeTitleBar {
            id: titleBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            onSettingsRequested: home.settingsRequested()
            onManualRequested: home.manualRequested()
            onAddSubscriptionRequested: sheet.show(false)
            onJsonRequested: sheet.show(true)
        }

        EmptyState {
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: Home.subscriptionCount === 0
            onAddRequested: sheet.show(false)
            onCatalogRequested: home.catalogRequested()
        }

        ListView {
            id: list
            x: panel.x
            y: panel.y + panel.height + 12
            width: panel.width
            height: parent.height - y
            visible: panel.visible
            clip: true
            spacing: 6
            model: Home.rows
            boundsBehavior: Flickable.DragOverBounds
            // Scrolls (and pulls) even when the rows fit.
            flickableDirection: Flickable.VerticalFlick
            ScrollBar.vertical: ScrollBar {}
            reuseItems: true

            // Pulled down past the top and let go: refresh every subscription.
            readonly property real pullDistance: 72
            onDragEnded: {
                if (contentY - originY < -pullDistance)
                    Home.refreshAll()
            }

            header: Item {
                width: list.width
                height: Home.refreshingAll ? 40 : 0
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    running: Home.refreshingAll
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
                        onMenuRequested: anchor => home.openSubscriptionMenu(entry.model, anchor)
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
                        connected: Connection.state === Connection.Connected
                        locked: entry.model.locked
                        onClicked: Home.select(entry.model.subId, entry.model.kind)
                        onDetailsRequested: home.detailsRequested(entry.model.subId, entry.model.kind)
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
                    visible: Home.showCatalog
                    iconName: "shopping_cart"
                    text: Brand.tr("Купить VPN", "Buy VPN")
                    onClicked: home.catalogRequested()
                }
            }
        }
    }

    ConnectPanel {
        id: panel
        x: 14
        y: titleBar.height + 4
        width: parent.width - 28
        visible: Home.subscriptionCount > 0
        connection: Connection.state
        duration: Connection.duration
        hasServer: Connection.hasServer
        serverName: Connection.serverName
        subscriptionName: Home.subscriptionCount >= 2 ? Connection.selectedSubName : ""
        uploadSpeed: Connection.uploadSpeed
        downloadSpeed: Connection.downloadSpeed
        onPressed: Connection.toggle()
    }

    MessageBar {
        id: messageBar
        objectName: "messageBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: parent.width - 32
    }

    Binding {
        target: SpinnerClock
        property: "running"
        value: Home.busy
    }

    // A subscription that went away takes its open menu and dialog with it.
    Connections {
        target: Home.rows
        function onRowsRemoved() {
            if (!Home.rows.hasSubscription(home.menuTarget.subId)) {
                menu.close()
                confirm.close()
            }
        }
    }

    Menu {
        id: menu
        objectName: "subscriptionMenu"
        MenuItem {
            height: visible ? implicitHeight : 0
            visible: home.menuTarget.renewUrl !== ""
            text: Brand.tr("Продлить", "Renew")
            onTriggered: App.openUrl(home.menuTarget.renewUrl)
        }
        MenuItem {
            height: visible ? implicitHeight : 0
            visible: home.menuTarget.supportLink !== ""
            text: Brand.tr("Написать продавцу", "Message the seller")
            onTriggered: App.openUrl(home.menuTarget.supportLink)
        }
        MenuItem {
            text: Brand.tr("Удалить подписку", "Delete subscription")
            onTriggered: confirm.open()
        }
    }

    BrandDialog {
        id: confirm
        objectName: "deleteDialog"
        title: Brand.tr("Удалить подписку?", "Delete subscription?")
        acceptText: Brand.tr("Удалить", "Delete")
        preferredWidth: 360
        Label {
            // The dialog's width, not the label's own: a width that follows the text would
            // feed back into the dialog's implicit size.
            width: confirm.availableWidth
            text: home.menuTarget.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        onAccepted: Home.removeSubscription(home.menuTarget.subId)
    }

    AddSheet {
        id: sheet
    }
}
