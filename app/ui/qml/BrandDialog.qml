import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal dialog centred over the screen it is declared in, with up to two buttons in the
// window's own letter case: a flat one that rejects and a filled one that accepts. An empty text
// leaves a button out. Enter presses the default button (the accept button unless a dialog names
// another), Escape rejects.
Dialog {
    id: dialog
    property string acceptText
    property string rejectText: Brand.tr("Отмена", "Cancel")
    property real preferredWidth: 400
    property Button defaultButton: acceptText !== "" ? acceptButton : null
    // The focus goes back where it was when the dialog opened, so a keyboard user carries on
    // from there, with the ring when the control showed one.
    property Item focusBefore: null
    property bool ringBefore: false

    modal: true
    focus: true
    width: parent ? Math.min(parent.width - 32, preferredWidth) : preferredWidth
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    Material.background: Brand.surfaceContainer
    // A question alone (no content below the title) would leave an empty band above the buttons.
    topPadding: contentChildren.length > 0 ? 20 : 8
    bottomPadding: contentChildren.length > 0 ? 24 : 12
    // A dark veil in both themes: the style's own lightens dark rows to grey.
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Brand.dark ? 0.6 : 0.35)
    }

    onAboutToShow: {
        const window = parent ? parent.Window.window : null
        focusBefore = window ? window.activeFocusItem : null
        ringBefore = focusBefore !== null && focusBefore.visualFocus === true
    }
    onClosed: {
        if (focusBefore)
            focusBefore.forceActiveFocus(ringBefore ? Qt.TabFocusReason : Qt.OtherFocusReason)
        focusBefore = null
    }

    // Scoped to the dialog: while it is open, the window's own shortcuts are blocked.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.opened && dialog.defaultButton !== null && dialog.defaultButton.visible
                 && dialog.defaultButton.enabled
        onActivated: dialog.defaultButton.clicked()
    }
    Shortcut {
        sequence: StandardKey.Cancel
        enabled: dialog.opened
        onActivated: dialog.reject()
    }

    footer: DialogButtonBox {
        // Without buttons (a list of choices) it would leave an empty strip below the content.
        visible: dialog.acceptText !== "" || dialog.rejectText !== ""
        Material.background: "transparent"
        PushButton {
            objectName: "dialogReject"
            visible: dialog.rejectText !== ""
            flat: true
            text: dialog.rejectText
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        PushButton {
            id: acceptButton
            objectName: "dialogAccept"
            visible: dialog.acceptText !== ""
            highlighted: true
            text: dialog.acceptText
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
