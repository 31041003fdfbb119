import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// Settings on the left, the brand in the middle, ping-all and the add menu on the right.
Item {
    id: bar
    implicitHeight: 56
    signal settingsRequested
    signal addSubscriptionRequested
    signal manualRequested
    signal jsonRequested

    component BarButton: IconButton {
        implicitWidth: 44
        implicitHeight: 44
        iconSize: 22
        iconColor: Brand.text
    }

    BarButton {
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        iconName: "settings"
        name: Brand.tr("Настройки", "Settings")
        onTriggered: bar.settingsRequested()
    }

    Row {
        anchors.centerIn: parent
        spacing: 8
        BrandMark {
            size: 22
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: "ZELVAN"
            font.pixelSize: Brand.textSize(16)
            font.weight: Font.Bold
            font.letterSpacing: 3
            color: Brand.text
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        BarButton {
            visible: Home.subscriptionCount > 0
            iconName: Home.pinging ? "stop" : "speed"
            name: Home.pinging ? Brand.tr("Остановить пинг", "Stop ping")
                               : Brand.tr("Проверить пинг", "Test ping")
            onTriggered: Home.pinging ? Home.cancelPing("") : Home.pingAll("")
        }
        BarButton {
            id: addButton
            iconName: "add"
            name: Brand.tr("Добавить", "Add")
            onTriggered: addMenu.open()

            Menu {
                id: addMenu
                y: addButton.height
                // As wide as the longest item, so no language's text is cut.
                width: {
                    let widest = implicitWidth
                    for (let i = 0; i < count; ++i) {
                        const item = itemAt(i)
                        if (item && item.visible)
                            widest = Math.max(widest, item.implicitWidth + leftPadding + rightPadding)
                    }
                    return widest
                }
                MenuItem {
                    text: Brand.tr("Добавить подписку", "Add subscription")
                    onTriggered: bar.addSubscriptionRequested()
                }
                MenuItem {
                    text: Brand.tr("Вставить из буфера обмена", "Paste from clipboard")
                    onTriggered: App.addFromClipboard()
                }
                MenuItem {
                    text: Brand.tr("Ручной ввод", "Manual entry")
                    onTriggered: bar.manualRequested()
                }
                MenuItem {
                    text: Brand.tr("Вставить JSON", "Paste JSON")
                    onTriggered: bar.jsonRequested()
                }
                MenuItem {
                    // A Menu keeps hidden items' space, so this one goes away entirely.
                    height: visible ? implicitHeight : 0
                    visible: Home.subscriptionCount > 0
                    text: Brand.tr("Копировать JSON", "Copy JSON")
                    onTriggered: App.copyJson()
                }
            }
        }
    }
}
