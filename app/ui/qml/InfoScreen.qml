import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// Versions, the product's channel, the licences, and the device facts a seller may ask for.
Rectangle {
    id: screen
    readonly property bool shown: StackView.view ? StackView.status === StackView.Active : visible
    signal closeRequested
    // A message for the window's bar.
    signal messageRequested(string text, var ok)
    signal licensesRequested

    function copyHwid() {
        App.copyText(Info.hwid)
        if (shown)
            messageRequested(Brand.tr("HWID скопирован", "HWID copied"), true)
    }

    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }
    Component.onCompleted: Info.load()

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: screen.shown
        onActivated: screen.closeRequested()
    }
    ScreenTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: Brand.tr("Информация", "About")
        onBackRequested: screen.closeRequested()
    }

    Flickable {
        id: flick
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

            BrandMark {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                size: 64
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                text: "Zelvan"
                font.pixelSize: Brand.textSize(24)
                font.weight: Font.Bold
                color: Brand.text
            }

            SettingsSection {
                divider: false
                title: Brand.tr("О приложении", "App")
            }
            SettingsRow {
                title: Brand.tr("Версия приложения", "App version")
                pressable: false
                value: App.version
            }
            SettingsRow {
                objectName: "coreVersionRow"
                pressable: false
                title: Brand.tr("Версия Xray", "Xray version")
                value: Info.coreVersion !== "" ? Info.coreVersion : "…"
            }

            SettingsSection {
                title: Brand.tr("Ссылки", "Links")
            }
            SettingsRow {
                objectName: "channelRow"
                iconName: "campaign"
                title: Brand.tr("Telegram-канал", "Telegram channel")
                subtitle: App.telegramChannel.replace(/^https?:\/\//, "")
                trailingIcon: "open_in_new"
                onClicked: App.openUrl(App.telegramChannel)
            }
            SettingsRow {
                objectName: "licensesRow"
                iconName: "code"
                title: Brand.tr("Открытые библиотеки", "Open-source licenses")
                chevron: true
                onClicked: screen.licensesRequested()
            }

            SettingsSection {
                title: Brand.tr("Устройство", "Device")
            }
            SettingsRow {
                objectName: "osRow"
                pressable: false
                title: Brand.tr("Система", "OS")
                subtitle: Info.osName
            }
            SettingsRow {
                objectName: "modelRow"
                pressable: false
                title: Brand.tr("Модель", "Model")
                subtitle: Info.model
            }
            SettingsRow {
                objectName: "hwidRow"
                title: "HWID"
                subtitle: Brand.tr("Нужен продавцу, если он спросит ID устройства",
                                   "Your seller may ask for this device ID")
                value: Info.hwid
                trailingIcon: "content_copy"
                Accessible.description: Brand.tr("Скопировать HWID", "Copy the HWID")
                onClicked: screen.copyHwid()
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: screen.closeRequested()
    }
}
