import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal dialog centred over the screen it is declared in, with up to two buttons in the
// window's own letter case: a flat one that rejects and a filled one that accepts. An empty text
// leaves a button out.
Dialog {
    id: dialog
    property string acceptText
    property string rejectText: Brand.tr("Отмена", "Cancel")
    property real preferredWidth: 400

    modal: true
    focus: true
    width: parent ? Math.min(parent.width - 32, preferredWidth) : preferredWidth
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    Material.background: Brand.surfaceContainer
    // A dark veil in both themes: the style's own lightens dark rows to grey.
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Brand.dark ? 0.6 : 0.35)
    }


    footer: DialogButtonBox {
        Material.background: "transparent"
        Button {
            objectName: "dialogReject"
            visible: dialog.rejectText !== ""
            flat: true
            text: dialog.rejectText
            font.capitalization: Font.MixedCase
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "dialogAccept"
            visible: dialog.acceptText !== ""
            highlighted: true
            text: dialog.acceptText
            font.capitalization: Font.MixedCase
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
