import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// One server's parameters: the fields of its share link with a way to copy the link, or its
// JSON configuration; for a server whose seller hides its settings, only a notice.
Rectangle {
    id: screen
    readonly property bool shown: StackView.view ? StackView.status === StackView.Active : visible
    property alias details: details
    property alias subscriptionId: details.subscriptionId
    property alias index: details.index
    signal closeRequested
    // A message for the window's bar.
    signal messageRequested(string text, var ok)

    // Puts `text` on the clipboard and confirms with `message` while the screen is up.
    function copy(text, message) {
        App.copyText(text)
        if (shown)
            messageRequested(message, true)
    }

    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }

    ServerDetails {
        id: details
    }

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
        title: Brand.serverTitle(details.title)
        onBackRequested: screen.closeRequested()
    }

    component Card: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 28
        radius: Brand.radius
        color: Brand.surfaceContainer
        ColumnLayout {
            id: inner
            x: 16
            y: 14
            width: parent.width - 32
            spacing: 8
        }
    }
    component Heading: Label {
        Layout.fillWidth: true
        Layout.topMargin: 10
        textFormat: Text.PlainText
        font.pixelSize: Brand.textSize(13)
        font.weight: Font.DemiBold
        color: Brand.primary
        Accessible.role: Accessible.Heading
    }
    component JsonText: TextEdit {
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        font.family: App.monoFamily
        font.pixelSize: Brand.textSize(12.5)
        color: Brand.text
        selectionColor: Brand.alpha(Brand.primary, 0.4)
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
            width: Math.min(flick.width - 32, 640)
            x: Math.round((flick.width - width) / 2)
            y: 4
            spacing: 12

            Card {
                objectName: "headerCard"
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: Brand.serverTitle(details.title)
                            textFormat: Text.PlainText
                            font.pixelSize: Brand.textSize(16)
                            font.weight: Font.DemiBold
                            color: Brand.text
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: details.subtitle
                            textFormat: Text.PlainText
                            font.pixelSize: Brand.captionSize + 1
                            font.letterSpacing: Brand.captionSpacing
                            color: Brand.textVariant
                            wrapMode: Text.Wrap
                        }
                    }
                    Label {
                        objectName: "pingText"
                        visible: text !== ""
                        text: details.pingText
                        textFormat: Text.PlainText
                        font.pixelSize: Brand.textSize(13)
                        font.weight: Font.Medium
                        color: Brand.textVariant
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Brand.tr("Пинг: ", "Ping: ") + text
                    }
                }
            }

            // --- locked
            ColumnLayout {
                objectName: "lockedView"
                visible: details.view === ServerDetails.Locked
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 12
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "lock"
                    size: 56
                    color: Brand.primary
                }
                Label {
                    Layout.fillWidth: true
                    text: Brand.tr("Настройки сервера закрыты продавцом",
                                   "The seller has hidden this server's settings")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: Brand.textSize(16)
                    font.weight: Font.DemiBold
                    color: Brand.text
                }
                Label {
                    Layout.fillWidth: true
                    text: Brand.tr("Подключаться можно как обычно — скрыты только технические данные.",
                                   "You can connect as usual — only the technical details are hidden.")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Brand.textVariant
                }
            }

            // --- fields
            ColumnLayout {
                objectName: "fieldsView"
                visible: details.view === ServerDetails.Fields
                Layout.fillWidth: true
                spacing: 12
                Heading {
                    text: Brand.tr("Настройки протокола", "Protocol settings")
                }
                Card {
                    Repeater {
                        model: details.fields
                        delegate: ColumnLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 1
                            Label {
                                text: modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: Brand.textSize(12)
                                color: Brand.textVariant
                            }
                            TextEdit {
                                Layout.fillWidth: true
                                text: modelData.value
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAnywhere
                                textFormat: TextEdit.PlainText
                                font.pixelSize: Brand.textSize(14)
                                color: Brand.text
                                selectionColor: Brand.alpha(Brand.primary, 0.4)
                            }
                        }
                    }
                    Label {
                        objectName: "unreadableLink"
                        visible: details.fields.length === 0
                        text: Brand.tr("Не удалось разобрать ссылку", "Could not parse the link")
                        color: Brand.textVariant
                    }
                }
                BrandButton {
                    objectName: "copyLinkButton"
                    visible: details.link !== ""
                    Layout.alignment: Qt.AlignHCenter
                    iconName: "content_copy"
                    text: Brand.tr("Скопировать ссылку", "Copy link")
                    onClicked: screen.copy(details.link, Brand.tr("Ссылка скопирована", "Link copied"))
                }
                // The link for a phone's camera: other clients add a server from its QR code.
                Card {
                    visible: details.link !== "" && linkQr.valid
                    QrCode {
                        id: linkQr
                        objectName: "linkQr"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: Math.min(260, parent.width)
                        Layout.preferredHeight: Layout.preferredWidth
                        text: details.link
                        Accessible.role: Accessible.Graphic
                        Accessible.name: Brand.tr("QR-код ссылки", "QR code of the link")
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Brand.tr("Отсканируйте в другом приложении, чтобы добавить этот сервер",
                                       "Scan it in another app to add this server")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: Brand.textSize(12)
                        color: Brand.textVariant
                    }
                }
                AbstractButton {
                    id: jsonToggle
                    objectName: "jsonToggle"
                    property bool expanded: false
                    Layout.fillWidth: true
                    checkable: true
                    checked: expanded
                    onClicked: expanded = !expanded
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Accessible.name: "Xray JSON"
                    contentItem: RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: "Xray JSON"
                            font.pixelSize: Brand.textSize(14)
                            font.weight: Font.Medium
                            color: Brand.text
                        }
                        Icon {
                            Accessible.ignored: true
                            name: "expand_more"
                            rotation: jsonToggle.expanded ? 180 : 0
                            Behavior on rotation { NumberAnimation { duration: 150 } }
                        }
                    }
                    padding: 12
                    background: Rectangle {
                        radius: 12
                        color: jsonToggle.hovered ? Brand.alpha(Brand.primary, 0.07) : "transparent"
                        border.width: 1
                        border.color: Brand.outlineVariant
                        FocusRing {
                            shown: jsonToggle.visualFocus
                            anchors.margins: 0
                            radius: parent.radius
                        }
                    }
                }
                Card {
                    visible: jsonToggle.expanded
                    JsonText {
                        objectName: "fieldsJson"
                        text: details.prettyJson
                    }
                }
            }

            // --- JSON
            ColumnLayout {
                objectName: "jsonView"
                visible: details.view === ServerDetails.JsonView
                Layout.fillWidth: true
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Heading {
                        text: Brand.tr("Данные JSON", "JSON data")
                    }
                    IconButton {
                        objectName: "copyJsonButton"
                        Layout.topMargin: 10
                        name: Brand.tr("Скопировать", "Copy")
                        iconName: "content_copy"
                        iconColor: Brand.primary
                        onTriggered: screen.copy(details.prettyJson, Brand.tr("JSON скопирован", "JSON copied"))
                    }
                }
                Card {
                    JsonText {
                        objectName: "jsonText"
                        text: details.prettyJson
                    }
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: screen.closeRequested()
    }
}
