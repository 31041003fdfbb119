import QtQuick
import QtQuick.Controls

// The style's button in the window's own letter case. Enter presses it while it has the focus,
// before a dialog's default button would take the key.
Button {
    id: button

    font.capitalization: Font.MixedCase
    Keys.onShortcutOverride: event => {
        event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        parent: button.background
        shown: button.visualFocus
        radius: 6
    }
}
