import QtQuick
import QtQuick.Controls

// Edits one text: Save (or Enter) hands the text, trimmed, to the callback when it differs from
// the value it started with; Cancel and Escape change nothing.
BrandDialog {
    id: dialog
    property string initial
    property var onResult: null
    property alias field: field

    function edit(label, value, hint, callback) {
        title = label
        initial = value
        field.text = value
        field.placeholderText = hint
        onResult = callback
        open()
    }

    acceptText: Brand.tr("Сохранить", "Save")
    onOpened: {
        field.forceActiveFocus()
        field.selectAll()
    }
    onAccepted: {
        const text = field.text.trim()
        if (text !== initial && onResult)
            onResult(text)
    }

    BrandTextField {
        id: field
        objectName: "editField"
        width: parent.width
    }
}
