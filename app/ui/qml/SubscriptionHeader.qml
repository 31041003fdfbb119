import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A subscription's header: collapse, name with lock and star, the information line, the traffic
// bar, the actions and the seller's announcement. Its menu belongs to the screen (menuRequested),
// so a list update that replaces this item cannot close it. The layout sits inside a plain item:
// a list that ends with a layout as a pooled delegate's root can crash while it is destroyed.
Item {
    id: header
    // The list model's row (roles of HomeRowsModel).
    required property var row
    // Off while a list moves this item to another row: it shows the new row at once.
    property bool animated: true

    // The menu button was pressed; the menu opens under `anchor`.
    signal menuRequested(Item anchor)

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    ColumnLayout {
        id: content
        width: parent.width
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 2

            IconButton {
                objectName: "collapseButton"
                iconName: "expand_more"
                name: header.row.collapsed ? Brand.tr("Показать серверы", "Show servers")
                                           : Brand.tr("Скрыть серверы", "Hide servers")
                glyph.rotation: header.row.collapsed ? -90 : 0
                Behavior on glyph.rotation {
                    enabled: header.animated
                    NumberAnimation { duration: 200 }
                }
                onTriggered: Home.toggleCollapsed(header.row.subId)
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Icon {
                        visible: header.row.locked
                        name: "lock"
                        size: 14
                        Accessible.role: Accessible.Graphic
                        Accessible.name: Brand.tr("Настройки скрыты продавцом", "Settings hidden by the seller")
                    }
                    Label {
                        Layout.fillWidth: true
                        // Rounded up: the layout rounds a fractional width down and would cut it.
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        text: header.row.name
                        textFormat: Text.PlainText
                        font.pixelSize: Brand.textSize(15)
                        font.weight: Font.Bold
                        color: Brand.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Icon {
                        visible: header.row.star
                        name: "star"
                        size: 15
                        color: Brand.star
                        Accessible.role: Accessible.Graphic
                        Accessible.name: Brand.tr("Избранный продавец", "Featured seller")
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            Button {
                visible: header.row.expired && header.row.renewUrl !== ""
                flat: true
                padding: 6
                font.capitalization: Font.MixedCase
                Material.foreground: Brand.primary
                text: Brand.tr("Продлить", "Renew")
                Accessible.name: Brand.tr("Продлить подписку", "Renew the subscription")
                onClicked: App.openUrl(header.row.renewUrl)
            }
            IconButton {
                visible: header.row.supportLink !== ""
                iconName: header.row.telegram ? "telegram" : "support_agent"
                iconColor: header.row.telegram ? Brand.telegram : Brand.textVariant
                name: Brand.tr("Написать продавцу", "Message the seller")
                onTriggered: App.openUrl(header.row.supportLink)
            }
            IconButton {
                iconName: "refresh"
                name: Brand.tr("Обновить", "Refresh")
                busy: header.row.refreshing
                onTriggered: Home.refresh(header.row.subId)
            }
            IconButton {
                iconName: "speed"
                name: header.row.pinging ? Brand.tr("Остановить пинг", "Stop ping")
                                         : Brand.tr("Проверить пинг", "Test ping")
                busy: header.row.pinging
                hasBusyAction: true
                onTriggered: Home.pingAll(header.row.subId)
                onBusyTriggered: Home.cancelPing(header.row.subId)
            }
            IconButton {
                id: menuButton
                objectName: "menuButton"
                iconName: "more_vert"
                name: Brand.tr("Меню подписки", "Subscription menu")
                onTriggered: header.menuRequested(menuButton)
            }
        }

        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 38
            Layout.rightMargin: 8
            text: header.row.info
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(12)
            font.letterSpacing: Brand.captionSpacing
            color: header.row.expired ? Brand.error : Brand.textVariant
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        // The traffic used of the limit.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 38
            Layout.rightMargin: 8
            visible: header.row.usage >= 0
            height: 3
            radius: 1.5
            color: Brand.outlineVariant
            Rectangle {
                width: parent.width * Math.max(0, header.row.usage)
                height: parent.height
                radius: parent.radius
                color: header.row.usage > 0.9 ? Brand.slow : Brand.primary
            }
        }

        // The seller's panel refused this device at the last download: why, with its words.
        Label {
            objectName: "refusalLabel"
            Layout.fillWidth: true
            Layout.leftMargin: 38
            Layout.rightMargin: 8
            Layout.topMargin: 2
            visible: header.row.refusal !== ""
            text: header.row.refusal
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.pixelSize: Brand.textSize(12)
            color: Brand.error
        }

        Label {
            objectName: "announceLabel"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            visible: header.row.announce !== ""
            text: header.row.announce
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.pixelSize: Brand.textSize(12)
            font.underline: header.row.announceUrl !== ""
            color: header.row.announceUrl !== "" ? Brand.primary : Brand.textVariant
            Accessible.role: header.row.announceUrl !== "" ? Accessible.Link : Accessible.StaticText

            // The seller's link, opened through the same rule as every link from outside.
            TapHandler {
                enabled: header.row.announceUrl !== ""
                onTapped: App.openUrl(header.row.announceUrl)
            }
            HoverHandler {
                enabled: header.row.announceUrl !== ""
                cursorShape: Qt.PointingHandCursor
            }
        }

        Item { implicitHeight: 4 }
    }
}
