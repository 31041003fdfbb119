import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import Qt.labs.qmlmodels

// The main screen: title bar, then the empty state or the connect panel and the list. A
// subscription's menu and delete dialog belong to the screen, keyed by the subscription's id: the
// list updates rows in place and may replace the header they came from while they are open.
Item {
    id: home
    property alias list: list
    readonly property alias scrollBar: scrollBar
    property alias subscriptionMenu: menu
    property alias deleteDialog: confirm
    property alias logsDialog: logsDialog
    // The subscription the menu or the dialog is about: { subId, name, renewUrl, supportLink },
    // as its header showed it when the menu opened.
    property var menuTarget: ({ subId: "", name: "", renewUrl: "", supportLink: "" })
    // The connect panel and the rows keep to a centred column: on a wide window lines that run
    // across it read badly. Its sides stay clear of the list's scroll bar, which a mouse widens.
    readonly property real sideMargin: Math.max(14, scrollBar.width)
    readonly property real columnWidth: Math.min(width - 2 * sideMargin, 720)
    readonly property real columnX: Math.round((width - columnWidth) / 2)
    signal catalogRequested
    // The window's add sheet, for a subscription or (json) a JSON configuration.
    signal addSheetRequested(bool json)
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
            onAddSubscriptionRequested: home.addSheetRequested(false)
            onJsonRequested: home.addSheetRequested(true)
        }

        EmptyState {
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: Home.subscriptionCount === 0
            onAddRequested: home.addSheetRequested(false)
            onCatalogRequested: home.catalogRequested()
        }

        ListView {
            id: list
            y: panel.y + panel.height + 12
            width: parent.width
            height: parent.height - y
            visible: panel.visible
            clip: true
            spacing: 6
            model: Home.rows
            boundsBehavior: Flickable.DragOverBounds
            // Scrolls (and pulls) even when the rows fit.
            flickableDirection: Flickable.VerticalFlick
            ScrollBar.vertical: ScrollBar {
                id: scrollBar
            }
            KeepFocusInView {
                flickable: list
            }
            TabOrder {
                id: tabOrder
                items: list.contentItem
                last: list.footerItem
            }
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

            // One kind of delegate per kind of row, so a reused item is always of its row's kind.
            // Everything a row shows is bound to its model row; what a reused item still carries
            // from its last row (an animation under way) is cut on reuse. A pooled item stays in
            // the list, out of sight: it is off while pooled, so Tab passes it by.
            delegate: DelegateChooser {
                role: "kind"
                DelegateChoice {
                    roleValue: "header"
                    SubscriptionHeader {
                        required property var model
                        required property int index
                        Component.onCompleted: Qt.callLater(tabOrder.update)
                        onIndexChanged: Qt.callLater(tabOrder.update)
                        objectName: "subscriptionHeader"
                        x: home.columnX
                        width: home.columnWidth
                        row: model
                        ListView.onPooled: {
                            animated = false
                            enabled = false
                        }
                        ListView.onReused: {
                            animated = true
                            enabled = true
                            Qt.callLater(tabOrder.update)
                        }
                        onMenuRequested: anchor => home.openSubscriptionMenu(model, anchor)
                    }
                }
                DelegateChoice {
                    roleValue: "note"
                    Label {
                        objectName: "noteRow"
                        x: home.columnX
                        width: home.columnWidth
                        text: Brand.tr("Серверов нет — потяните вниз, чтобы обновить",
                                       "No servers — pull down to refresh")
                        textFormat: Text.PlainText
                        color: Brand.textVariant
                        font.pixelSize: Brand.textSize(12)
                        horizontalAlignment: Text.AlignHCenter
                        topPadding: 6
                        bottomPadding: 10
                    }
                }
                DelegateChoice {
                    roleValue: "server"
                    ServerTile {
                        required property int index
                        required property string subId
                        required property int serverIndex
                        required title
                        required subtitle
                        required ping
                        required pingFailed
                        required pinging
                        required selected
                        required locked
                        objectName: "serverRow"
                        x: home.columnX
                        width: home.columnWidth
                        connected: Connection.state === Connection.Connected
                        ListView.onPooled: {
                            animated = false
                            enabled = false
                        }
                        ListView.onReused: {
                            animated = true
                            enabled = true
                            Qt.callLater(tabOrder.update)
                        }
                        onClicked: Home.select(subId, serverIndex)
                        onDetailsRequested: home.detailsRequested(subId, serverIndex)
                        Component.onCompleted: Qt.callLater(tabOrder.update)
                        onIndexChanged: Qt.callLater(tabOrder.update)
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
        x: home.columnX
        y: titleBar.height + 4
        width: home.columnWidth
        visible: Home.subscriptionCount > 0
        connectionState: Connection.state
        tunnelServer: Connection.tunnelServer
        errorText: Connection.errorText
        errorHasLogs: Connection.errorHasLogs
        duration: Connection.duration
        hasServer: Connection.hasServer
        serverName: Connection.serverName
        subscriptionName: Home.subscriptionCount >= 2 ? Connection.selectedSubName : ""
        uploadSpeed: Connection.uploadSpeed
        downloadSpeed: Connection.downloadSpeed
        onPressed: Connection.toggle()
        onRetryRequested: Connection.toggle()
        onDismissRequested: Connection.dismissError()
        onLogsRequested: logsDialog.showLogs(Connection.logs())
    }

    Binding {
        target: SpinnerClock
        property: "running"
        value: Home.busy
    }

    // A subscription that went away takes its open menu and dialog with it. A server that became
    // selected (a row turned selected, or came selected: just added) is scrolled into view;
    // rows that only move, as a refresh above them does, leave the view where it is.
    Connections {
        target: Home.rows
        function onRowsRemoved() {
            if (!Home.rows.hasSubscription(home.menuTarget.subId)) {
                menu.close()
                confirm.close()
            }
        }
        function onRowsInserted(parent, first, last) {
            home.revealSelected(first, last)
        }
        function onDataChanged(topLeft, bottomRight, roles) {
            if (roles.indexOf(HomeRowsModel.SelectedRole) >= 0)
                home.revealSelected(topLeft.row, bottomRight.row)
        }
    }
    function revealSelected(first, last) {
        // Once the list has taken in the change (and any that came with it).
        if (Home.rows.firstSelected(first, last) >= 0)
            Qt.callLater(home.scrollToSelected)
    }
    function scrollToSelected() {
        const row = Home.selectedRow()
        if (row >= 0)
            list.positionViewAtIndex(row, ListView.Contain)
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

    LogsDialog {
        id: logsDialog
        objectName: "homeLogsDialog"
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

    // A block of traffic outside the VPN outlived the run that set it (a crash): offered here
    // until the user reconnects or ends it.
    BrandDialog {
        id: blockLeftDialog
        objectName: "blockLeftDialog"
        title: Brand.tr("Трафик заблокирован, так как VPN неожиданно остановился",
                        "Traffic is blocked since the VPN stopped unexpectedly")
        acceptText: Brand.tr("Переподключить", "Reconnect")
        rejectText: Brand.tr("Разблокировать", "Unblock")
        preferredWidth: 400
        onAccepted: Connection.toggle()
        onRejected: Connection.unblock()
    }
    Connections {
        target: Connection
        function onBlockLeftBehindChanged() {
            if (Connection.blockLeftBehind)
                blockLeftDialog.open()
            else
                blockLeftDialog.close()
        }
    }
    Component.onCompleted: {
        if (Connection.blockLeftBehind)
            blockLeftDialog.open()
    }
}
