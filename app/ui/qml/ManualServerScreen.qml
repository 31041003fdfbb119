import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// One server typed in by hand: only the fields its protocol, transport and security need. Save
// checks the form, then adds the share link it stands for, as if it had been pasted.
Rectangle {
    id: screen
    readonly property bool shown: StackView.view ? StackView.status === StackView.Active : visible
    property alias entry: entry
    property alias choiceDialog: choiceDialog
    readonly property var form: entry.form
    signal closeRequested

    function protocolText(key) {
        return { vless: "VLESS", vmess: "VMess", trojan: "Trojan", ss: "Shadowsocks",
                 hysteria2: "Hysteria2" }[key] || key
    }
    function securityText(key) {
        return key === "none" ? Brand.tr("нет", "none") : key.toUpperCase()
    }
    function flowText(key) {
        return key === "" ? Brand.tr("нет", "none") : key
    }
    function options(keys, show) {
        return keys.map(key => ({ key: key, text: show ? show(key) : key }))
    }

    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }

    ManualEntry {
        id: entry
        onAdded: {
            if (screen.shown)
                screen.closeRequested()
        }
    }

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: screen.shown && !choiceDialog.visible
        onActivated: screen.closeRequested()
    }
    ScreenTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: Brand.tr("Ручной ввод", "Manual entry")
        onBackRequested: screen.closeRequested()
    }

    // A labelled text field with the message Save found for it.
    component FormField: ColumnLayout {
        id: formField
        property string field
        property string label
        property alias hint: input.placeholderText
        property bool mono: false
        property alias input: input
        readonly property string problem: entry.problems[field] || ""
        Layout.fillWidth: true
        Layout.topMargin: 6
        spacing: 4
        Label {
            text: formField.label
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(13)
            color: formField.problem !== "" ? Brand.error : Brand.textVariant
        }
        BrandTextField {
            id: input
            objectName: formField.field + "Field"
            Layout.fillWidth: true
            text: screen.form[formField.field]
            font.family: formField.mono ? App.monoFamily : Qt.application.font.family
            failed: formField.problem !== ""
            Accessible.name: formField.label
            Accessible.description: formField.problem
            onTextEdited: entry.set(formField.field, text)
            onAccepted: entry.save()
        }
        Label {
            objectName: formField.field + "Problem"
            Layout.bottomMargin: 6
            visible: formField.problem !== ""
            text: formField.problem
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(12)
            color: Brand.error
        }
    }
    // A choice: the current value's text with a drop-down mark; a press lists the options.
    component FormChoice: SettingsRow {
        property string field
        property var keys: []
        property var show: null
        objectName: field + "Choice"
        Layout.leftMargin: -16
        Layout.rightMargin: -16
        value: (show ? show(screen.form[field]) : screen.form[field]) + "  ▾"
        onClicked: choiceDialog.choose(title, screen.options(keys, show), screen.form[field],
                                       key => field === "protocol" ? entry.setProtocol(key)
                                                                   : entry.set(field, key))
    }
    component FormHeading: Label {
        Layout.fillWidth: true
        Layout.topMargin: 16
        textFormat: Text.PlainText
        font.pixelSize: Brand.textSize(13)
        font.weight: Font.DemiBold
        color: Brand.primary
        Accessible.role: Accessible.Heading
    }

    Flickable {
        id: flick
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        KeepFocusInView {
            flickable: flick
        }

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 40, 600)
            x: Math.round((flick.width - width) / 2)
            y: 4
            spacing: 2

            FormChoice {
                field: "protocol"
                title: Brand.tr("Протокол", "Protocol")
                keys: entry.choices("protocol")
                show: screen.protocolText
            }
            FormField {
                field: "name"
                label: Brand.tr("Название", "Name")
                hint: Brand.tr("Например: Германия", "e.g. Germany")
            }
            FormField {
                field: "address"
                label: Brand.tr("Адрес", "Address")
                hint: "vpn.example.com / 1.2.3.4"
            }
            FormField {
                field: "port"
                label: Brand.tr("Порт", "Port")
                input.inputMethodHints: Qt.ImhDigitsOnly
            }
            FormField {
                field: "secret"
                label: entry.usesUuid ? "UUID" : Brand.tr("Пароль", "Password")
                hint: entry.usesUuid ? "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" : ""
                mono: true
            }
            FormChoice {
                visible: screen.form.protocol === "ss"
                field: "method"
                title: Brand.tr("Шифрование", "Method")
                keys: entry.choices("method")
            }

            FormHeading {
                visible: entry.hasTransport
                text: Brand.tr("Транспорт", "Transport")
            }
            FormChoice {
                visible: entry.hasTransport
                field: "network"
                title: Brand.tr("Тип", "Type")
                keys: entry.networks
                show: key => key.toUpperCase()
            }
            FormField {
                visible: entry.hasTransport && entry.usesPath
                field: "path"
                label: Brand.tr("Путь (path)", "Path")
                hint: "/"
            }
            FormField {
                visible: entry.hasTransport && screen.form.network !== "tcp" && screen.form.network !== "grpc"
                field: "host"
                label: Brand.tr("Хост (host)", "Host")
            }
            FormField {
                visible: entry.hasTransport && screen.form.network === "grpc"
                field: "serviceName"
                label: "serviceName"
            }
            FormChoice {
                visible: entry.hasTransport && screen.form.network === "xhttp"
                field: "xhttpMode"
                title: Brand.tr("Режим XHTTP", "XHTTP mode")
                keys: entry.choices("xhttpMode")
            }
            FormHeading {
                visible: entry.hasTransport
                text: Brand.tr("Безопасность", "Security")
            }
            FormChoice {
                visible: entry.hasTransport
                field: "security"
                title: Brand.tr("Шифрование канала", "Security")
                keys: entry.securities
                show: screen.securityText
            }
            FormChoice {
                visible: screen.form.protocol === "vless" && screen.form.network === "tcp"
                         && screen.form.security !== "none"
                field: "flow"
                title: "Flow"
                keys: entry.choices("flow")
                show: screen.flowText
            }

            FormHeading {
                visible: screen.form.protocol === "hysteria2"
                text: "TLS"
            }
            FormField {
                visible: entry.tls
                field: "sni"
                label: "SNI"
                hint: Brand.tr("домен сертификата", "certificate domain")
            }
            FormChoice {
                visible: entry.tls && screen.form.protocol !== "hysteria2"
                field: "fingerprint"
                title: Brand.tr("Отпечаток (fingerprint)", "Fingerprint")
                keys: entry.choices("fingerprint")
            }
            FormField {
                visible: entry.tls && screen.form.security !== "reality"
                field: "alpn"
                label: "ALPN"
                hint: "h2,http/1.1"
            }
            FormField {
                visible: entry.hasTransport && screen.form.security === "reality"
                field: "publicKey"
                label: Brand.tr("Публичный ключ (pbk)", "Public key (pbk)")
                mono: true
            }
            FormField {
                visible: entry.hasTransport && screen.form.security === "reality"
                field: "shortId"
                label: "Short ID (sid)"
                mono: true
            }
            FormField {
                visible: entry.hasTransport && screen.form.security === "reality"
                field: "spiderX"
                label: "SpiderX (spx)"
                hint: "/"
            }

            Label {
                objectName: "saveError"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: entry.error !== ""
                text: entry.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Brand.error
            }
            BrandButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.topMargin: 16
                filled: true
                iconName: "check"
                text: Brand.tr("Сохранить", "Save")
                busy: entry.busy
                enabled: !entry.busy
                onClicked: entry.save()
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: screen.closeRequested()
    }

    ChoiceDialog {
        id: choiceDialog
        objectName: "choiceDialog"
    }
}
