import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Cut, Copy, Paste and Select all for a text field (a TextArea or a TextField). openAt() shows it
// at a point of the field; the focus goes back to the field when it closes. The field keeps its
// selection while the menu has the focus only with `persistentSelection` set.
Menu {
    id: menu
    property Item editor

    function openAt(x, y) {
        popup(editor, x, y)
    }
    // At the text cursor: where the menu key opens it.
    function openAtCursor() {
        const cursor = editor.cursorRectangle
        openAt(cursor.x, cursor.y + cursor.height)
    }

    // The brand's raised surface, not the style's neutral grey.
    Material.background: Brand.surfaceContainerHighest
    Material.foreground: Brand.text
    onClosed: editor.forceActiveFocus()

    MenuItem {
        objectName: "editCut"
        text: Brand.tr("Вырезать", "Cut")
        enabled: !menu.editor.readOnly && menu.editor.selectedText !== ""
        onTriggered: menu.editor.cut()
    }
    MenuItem {
        objectName: "editCopy"
        text: Brand.tr("Копировать", "Copy")
        enabled: menu.editor.selectedText !== ""
        onTriggered: menu.editor.copy()
    }
    MenuItem {
        objectName: "editPaste"
        text: Brand.tr("Вставить", "Paste")
        enabled: !menu.editor.readOnly && menu.editor.canPaste
        onTriggered: menu.editor.paste()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "editSelectAll"
        text: Brand.tr("Выделить всё", "Select all")
        enabled: menu.editor.length > 0
        onTriggered: menu.editor.selectAll()
    }
}
