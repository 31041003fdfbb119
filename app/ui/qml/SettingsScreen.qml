import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// Every setting, saved as soon as it changes. Settings that shape the tunnel (the settings' rules
// say which) reconnect an active tunnel once, when the screen goes away, however many changed.
Rectangle {
    id: screen
    readonly property bool shown: StackView.view ? StackView.status === StackView.Active : visible
    readonly property var values: Settings.values
    property alias choiceDialog: choiceDialog
    property alias textDialog: textDialog
    property alias logsDialog: logsDialog
    property alias resetDialog: resetDialog
    signal closeRequested
    signal routingRequested
    signal aboutRequested

    function editText(label, key, hint) {
        textDialog.edit(label, values[key], hint, text => Settings.set(key, text))
    }
    function editNumber(label, key) {
        textDialog.edit(label, String(values[key]), Settings.rangeHint(key),
                        text => Settings.setNumber(key, text))
    }
    function choose(label, key) {
        choiceDialog.choose(label, Settings.options(key), values[key],
                            choice => Settings.set(key, choice))
    }
    // The shown name of a choice setting's value.
    function optionText(key) {
        const option = Settings.options(key).find(o => o.key === values[key])
        return option ? option.text : values[key]
    }
    function showLogs() {
        logsDialog.showLogs(Settings.logs())
    }

    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }

    Component.onCompleted: Settings.opened()
    Component.onDestruction: Settings.left()

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: screen.shown && !choiceDialog.visible && !textDialog.visible
                 && !logsDialog.visible && !resetDialog.visible
        onActivated: screen.closeRequested()
    }
    ScreenTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: Brand.tr("Настройки", "Settings")
        onBackRequested: screen.closeRequested()
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        KeepFocusInView {
            flickable: flick
        }

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 24, 640)
            x: Math.round((flick.width - width) / 2)
            spacing: 0

            SettingsSection {
                divider: false
                title: Brand.tr("Интерфейс", "Interface")
            }
            SettingsRow {
                objectName: "languageRow"
                title: Brand.tr("Язык", "Language")
                value: screen.optionText("language")
                onClicked: screen.choose(title, "language")
            }
            SettingsRow {
                objectName: "themeRow"
                title: Brand.tr("Тема оформления", "Theme")
                value: screen.optionText("theme")
                onClicked: screen.choose(title, "theme")
            }

            SettingsSection {
                title: Brand.tr("Туннель", "Tunnel")
            }
            SettingsRow {
                objectName: "routingRow"
                title: Brand.tr("Маршрутизация", "Routing")
                subtitle: Settings.routingSummary
                chevron: true
                onClicked: screen.routingRequested()
            }
            SettingsRow {
                objectName: "fragmentRow"
                title: Brand.tr("Фрагментация", "Fragmentation")
                subtitle: Brand.tr("Делит первый TLS-пакет на части — помогает обойти DPI",
                                   "Splits the first TLS packet — helps against DPI")
                isSwitch: true
                on: screen.values.fragment
                onToggled: on => Settings.set("fragment", on)
            }
            SettingsRow {
                objectName: "fragmentPacketsRow"
                visible: screen.values.fragment
                title: Brand.tr("Пакеты", "Packets")
                subtitle: screen.values.fragmentPackets || "tlshello / 1-3"
                onClicked: screen.editText(title, "fragmentPackets", "tlshello / 1-3")
            }
            SettingsRow {
                objectName: "fragmentLengthRow"
                visible: screen.values.fragment
                title: Brand.tr("Длина", "Length")
                subtitle: screen.values.fragmentLength || "100-200"
                onClicked: screen.editText(title, "fragmentLength", "100-200")
            }
            SettingsRow {
                objectName: "fragmentIntervalRow"
                visible: screen.values.fragment
                title: Brand.tr("Интервал, мс", "Interval, ms")
                subtitle: screen.values.fragmentInterval || "10-20"
                onClicked: screen.editText(title, "fragmentInterval", "10-20")
            }
            SettingsRow {
                objectName: "muxRow"
                title: "Mux"
                subtitle: Brand.tr("Несколько соединений в одном. Не работает с XTLS Vision и Hysteria",
                                   "Several connections in one. Not for XTLS Vision and Hysteria")
                isSwitch: true
                on: screen.values.mux
                onToggled: on => Settings.set("mux", on)
            }
            SettingsRow {
                objectName: "muxConcurrencyRow"
                visible: screen.values.mux
                title: Brand.tr("Mux: соединений", "Mux concurrency")
                subtitle: String(screen.values.muxConcurrency)
                onClicked: screen.editNumber(title, "muxConcurrency")
            }
            SettingsRow {
                objectName: "ipModeRow"
                title: Brand.tr("Предпочтительный тип IP", "Preferred IP type")
                value: screen.optionText("ipMode")
                onClicked: screen.choose(title, "ipMode")
            }
            SettingsRow {
                objectName: "dnsRow"
                title: Brand.tr("DNS-серверы", "DNS servers")
                subtitle: screen.values.dns || "1.1.1.1, 8.8.8.8"
                onClicked: screen.editText(title, "dns", "1.1.1.1, 8.8.8.8")
            }
            SettingsRow {
                objectName: "mtuRow"
                title: "MTU"
                subtitle: String(screen.values.mtu)
                onClicked: screen.editNumber(title, "mtu")
            }
            SettingsRow {
                objectName: "lockdownRow"
                title: Brand.tr("Блокировать трафик вне VPN", "Block traffic outside the VPN")
                subtitle: Brand.tr("От подключения до отключения ничего не уходит мимо туннеля",
                                   "From connect until you disconnect, nothing leaves outside the tunnel")
                isSwitch: true
                on: screen.values.lockdown
                onToggled: on => Settings.set("lockdown", on)
            }

            SettingsSection {
                title: Brand.tr("Локальный прокси", "Local proxy")
            }
            SettingsRow {
                objectName: "localProxyRow"
                title: Brand.tr("SOCKS5 и HTTP прокси", "SOCKS5 and HTTP proxy")
                subtitle: Brand.tr("Для программ, которые умеют работать через прокси",
                                   "For programs that support a proxy")
                isSwitch: true
                on: screen.values.localProxy
                onToggled: on => Settings.set("localProxy", on)
            }
            SettingsRow {
                objectName: "socksPortRow"
                visible: screen.values.localProxy
                title: Brand.tr("Порт SOCKS5", "SOCKS5 port")
                subtitle: String(screen.values.socksPort)
                onClicked: screen.editNumber(title, "socksPort")
            }
            SettingsRow {
                objectName: "httpPortRow"
                visible: screen.values.localProxy
                title: Brand.tr("Порт HTTP", "HTTP port")
                subtitle: String(screen.values.httpPort)
                onClicked: screen.editNumber(title, "httpPort")
            }
            SettingsRow {
                objectName: "allowLanRow"
                // Also what a block lets through to the local network.
                visible: screen.values.localProxy || screen.values.lockdown
                title: Brand.tr("Разрешить из локальной сети", "Allow from local network")
                subtitle: Settings.lanSubtitle
                isSwitch: true
                on: screen.values.allowLan
                onToggled: on => Settings.set("allowLan", on)
            }

            SettingsSection {
                title: Brand.tr("Расширенные", "Advanced")
            }
            SettingsRow {
                objectName: "autoConnectRow"
                title: Brand.tr("Подключаться при запуске", "Connect on start")
                isSwitch: true
                on: screen.values.autoConnect
                onToggled: on => Settings.set("autoConnect", on)
            }
            SettingsRow {
                objectName: "pingUrlRow"
                title: Brand.tr("Адрес для проверки пинга", "Ping test URL")
                subtitle: screen.values.pingUrl || Settings.defaultPingUrl
                // A blank address stands for the default one.
                onClicked: screen.editText(title, "pingUrl", Settings.defaultPingUrl)
            }
            SettingsRow {
                objectName: "resetRow"
                title: Brand.tr("Сбросить настройки", "Reset settings")
                iconName: "restart_alt"
                onClicked: resetDialog.open()
            }
            SettingsRow {
                objectName: "logsRow"
                title: Brand.tr("Логи", "Logs")
                iconName: "article"
                onClicked: screen.showLogs()
            }

            SettingsSection {
                title: Brand.tr("Информация", "Information")
            }
            SettingsRow {
                objectName: "aboutRow"
                title: Brand.tr("О приложении", "About Zelvan")
                subtitle: Settings.aboutSubtitle
                chevron: true
                leading: Component {
                    BrandMark {
                        size: 32
                    }
                }
                onClicked: screen.aboutRequested()
            }
        }
    }

    // The mouse's back button, as in a browser.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: screen.closeRequested()
    }

    ChoiceDialog {
        id: choiceDialog
        objectName: "choiceDialog"
    }
    TextEditDialog {
        id: textDialog
        objectName: "textDialog"
    }
    LogsDialog {
        id: logsDialog
        objectName: "logsDialog"
    }
    BrandDialog {
        id: resetDialog
        objectName: "resetDialog"
        title: Brand.tr("Сбросить все настройки?", "Reset all settings?")
        acceptText: Brand.tr("Сбросить", "Reset")
        onAccepted: Settings.reset()
    }
}
