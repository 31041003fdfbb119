import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Dialogs

// The modal sheet where what a seller gave is pasted: a subscription URL, a locked link or a key,
// or in JSON mode an Xray configuration. The text goes to the controller unchanged; the sheet
// only collects it, shows progress and shows why it could not be added.
Popup {
    id: sheet
    property bool json: false
    property alias text: field.text
    property bool busy: false
    property string error: ""
    // The add this sheet waits for; 0 when none.
    property int ticket: 0
    // Set as soon as the sheet starts closing: a late outcome then changes nothing here.
    property bool dismissed: true
    // 1 while hidden below the window's edge, 0 when fully up. It moves what is drawn, not the
    // popup itself: a popup placed outside the window gets pushed and resized.
    property real slide: 1
    // Something was added through this sheet; it closes right after.
    signal added

    // Opens the sheet afresh, as a new one would be.
    function show(jsonMode) {
        json = jsonMode === true
        field.text = ""
        error = ""
        busy = false
        ticket = 0
        open()
    }

    function paste() {
        const clip = App.clipboardText()
        if (clip !== "") {
            field.text = clip.trim()
        }
    }

    // Adds the text of a QR code read by App ({ text } or { error }).
    function addQr(read) {
        if (busy)
            return
        if (read.error) {
            error = read.error
            return
        }
        field.text = read.text
        add()
    }

    function add() {
        if (busy)
            return
        busy = true
        error = ""
        ticket = App.add(field.text)
    }

    // Placed over the item it is declared in, which is a whole screen. (Binding the parent to
    // the window's overlay fails for screens a StackView creates before they have a window.)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 560) : 420
    x: parent ? Math.round((parent.width - width) / 2) : 0
    // Follows the content (a wrapped explanation or an error makes it taller), but a low window
    // keeps a strip of the screen above it: the field gives up lines first.
    height: parent ? Math.min(implicitHeight, parent.height - 32) : implicitHeight
    y: parent ? parent.height - height : 0
    leftPadding: 20
    rightPadding: 20
    topPadding: 10
    bottomPadding: 20

    enter: Transition {
        NumberAnimation { target: sheet; property: "slide"; from: 1; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { target: sheet; property: "slide"; from: 0; to: 1; duration: 180; easing.type: Easing.InCubic }
    }

    onAboutToHide: dismissed = true
    onAboutToShow: dismissed = false
    onOpened: field.forceActiveFocus()

    Connections {
        target: App
        function onAddFinished(finished, ok, message) {
            if (finished !== sheet.ticket)
                return
            sheet.ticket = 0
            if (sheet.dismissed)
                return
            sheet.busy = false
            if (ok) {
                sheet.added()
                sheet.close()
            } else {
                sheet.error = message
            }
        }
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Brand.dark ? 0.55 : 0.32)
    }

    // Rounded at the top only: the lower corners sit below the window's edge.
    background: Item {
        clip: true
        transform: Translate { y: Math.round(sheet.height * sheet.slide) }
        Rectangle {
            width: parent.width
            height: parent.height + radius
            radius: 24
            color: Brand.surfaceContainer
            border.width: 1
            border.color: Brand.outlineVariant
        }
    }

    FontMetrics {
        id: metrics
        font: field.font
    }

    contentItem: ColumnLayout {
        spacing: 0
        transform: Translate { y: Math.round(sheet.height * sheet.slide) }

        // The grip that says "this is a sheet".
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 4
            radius: 2
            color: Brand.outline
        }
        Label {
            objectName: "addSheetTitle"
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: sheet.json ? Brand.tr("Вставить JSON", "Paste JSON")
                             : Brand.tr("Добавить подписку", "Add subscription")
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(20)
            font.weight: Font.DemiBold
            color: Brand.text
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: sheet.json
                  ? Brand.tr("Вставьте конфиг Xray в формате JSON: один {…} или массив […].",
                             "Paste an Xray config in JSON: a single {…} or an array […].")
                  : Brand.tr("Вставьте ссылку от продавца: подписку, закрытую ссылку или ключ.",
                             "Paste the link from your seller: a subscription, a locked link or a key.")
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(13)
            color: Brand.textVariant
            wrapMode: Text.Wrap
        }

        // The outlined field: grows with its text between the least and the most lines shown,
        // then scrolls.
        Rectangle {
            id: frame
            objectName: "addSheetFrame"
            readonly property int minLines: sheet.json ? 12 : 4
            readonly property int maxLines: sheet.json ? 14 : 5
            readonly property real padding: field.topPadding + field.bottomPadding
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 3 * metrics.lineSpacing + padding
            Layout.topMargin: 16
            implicitHeight: Math.max(minLines * metrics.lineSpacing + padding,
                                     Math.min(maxLines * metrics.lineSpacing + padding,
                                              field.implicitHeight)) + 2 * border.width
            radius: 12
            color: "transparent"
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? Brand.primary : Brand.outline

            ScrollView {
                id: scroller
                anchors.fill: parent
                anchors.margins: frame.border.width
                clip: true

                TextArea {
                    id: field
                    objectName: "addSheetField"
                    padding: 12
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    // Keys and configurations must reach the controller exactly as typed.
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    font.family: sheet.json ? App.monoFamily : Qt.application.font.family
                    font.pixelSize: Brand.textSize(sheet.json ? 12.5 : 14)
                    color: Brand.text
                    placeholderText: sheet.json ? "{ \"outbounds\": [ … ] }"
                                                : Brand.tr("https://... или vless://...",
                                                           "https://... or vless://...")
                    placeholderTextColor: Brand.alpha(Brand.textVariant, 0.7)
                    background: null
                    // Cut and Copy from the menu act on the selection the menu's focus would clear.
                    persistentSelection: true
                    // A message about the add was about the text as it was then.
                    onTextChanged: sheet.error = ""
                    // Links and configurations need no tab characters: Tab moves on to the buttons.
                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    Keys.onPressed: event => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && (event.modifiers & Qt.ControlModifier)) {
                            event.accepted = true
                            sheet.add()
                        } else if (event.key === Qt.Key_Menu
                                   || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
                            event.accepted = true
                            editMenu.openAtCursor()
                        }
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: eventPoint => editMenu.openAt(eventPoint.position.x,
                                                                eventPoint.position.y)
                    }
                    EditMenu {
                        id: editMenu
                        objectName: "addSheetMenu"
                        editor: field
                    }
                }
            }
        }

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: Brand.tr("Ctrl+Enter — добавить", "Ctrl+Enter adds")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            font.pixelSize: Brand.textSize(11)
            color: Brand.textVariant
        }
        Label {
            objectName: "addSheetError"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: sheet.error !== ""
            text: sheet.error
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(13)
            color: Brand.error
            wrapMode: Text.Wrap
        }

        // A QR code instead of text: an image on the clipboard, or an image file.
        component QrButton: PushButton {
            id: qrButton
            property string iconName
            flat: true
            enabled: !sheet.busy
            contentItem: Row {
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: qrButton.iconName
                    size: 20
                    color: label.color
                    Accessible.ignored: true
                }
                Label {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    text: qrButton.text
                    font: qrButton.font
                    color: qrButton.enabled ? Brand.text : Brand.alpha(Brand.text, 0.38)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            visible: !sheet.json
            spacing: 4
            QrButton {
                objectName: "addSheetQrClipboard"
                iconName: "qr_code"
                text: Brand.tr("QR из буфера", "QR from clipboard")
                onClicked: sheet.addQr(App.qrFromClipboard())
            }
            QrButton {
                objectName: "addSheetQrFile"
                iconName: "image"
                text: Brand.tr("QR из файла…", "QR from a file…")
                onClicked: imageDialog.open()
            }
        }
        FileDialog {
            id: imageDialog
            title: Brand.tr("Картинка с QR-кодом", "Image with a QR code")
            nameFilters: [Brand.tr("Картинки", "Images") + " (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"]
            onAccepted: sheet.addQr(App.qrFromFile(selectedFile))
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 12

            BrandButton {
                objectName: "addSheetPaste"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                enabled: !sheet.busy
                iconName: "content_paste"
                text: Brand.tr("Из буфера", "Paste")
                onClicked: sheet.paste()
            }
            BrandButton {
                objectName: "addSheetAdd"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                filled: true
                enabled: !sheet.busy
                busy: sheet.busy
                text: Brand.tr("Добавить", "Add")
                onClicked: sheet.add()
            }
        }
    }
}
