import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zelvan.Ui

// The core's recent lines, selectable, in a fixed-pitch font, the newest in view first. Copy puts
// the text on the clipboard and leaves the dialog open.
BrandDialog {
    id: dialog
    property string logText

    function showLogs(text) {
        logText = text
        open()
    }

    title: Brand.tr("Логи ядра", "Core logs")
    acceptText: ""
    rejectText: ""
    preferredWidth: 720
    defaultButton: closeButton
    height: parent ? Math.min(parent.height - 48, 620) : 480
    onOpened: {
        area.cursorPosition = area.length
        scroll.ScrollBar.vertical.position = 1 - scroll.ScrollBar.vertical.size
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        TextArea {
            id: area
            objectName: "logText"
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            text: dialog.logText !== "" ? dialog.logText : Brand.tr("Логов пока нет", "No logs yet")
            textFormat: TextEdit.PlainText
            font.family: App.monoFamily
            font.pixelSize: Brand.textSize(11)
            color: dialog.logText !== "" ? Brand.text : Brand.textVariant
            background: null
        }
    }

    footer: DialogButtonBox {
        Material.background: "transparent"
        PushButton {
            objectName: "logsCopy"
            flat: true
            text: Brand.tr("Скопировать", "Copy")
            // Beside the dialog's answer, not one: it leaves the dialog open.
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: App.copyText(dialog.logText)
        }
        PushButton {
            id: closeButton
            objectName: "logsClose"
            highlighted: true
            text: Brand.tr("Закрыть", "Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
