import QtQuick
import QtQuick.Controls

// Picks one of a few options ({ key, text }); the callback runs only for a new choice.
BrandDialog {
    id: dialog
    property var options: []
    property string current
    property var onChosen: null

    function choose(label, choices, value, callback) {
        title = label
        options = choices
        current = value
        onChosen = callback
        open()
    }

    acceptText: ""
    rejectText: ""
    preferredWidth: 320
    onOpened: {
        for (let i = 0; i < column.children.length; ++i) {
            if (column.children[i].checked)
                column.children[i].forceActiveFocus()
        }
    }

    Column {
        id: column
        width: parent.width
        Repeater {
            model: dialog.options
            delegate: RadioButton {
                required property var modelData
                objectName: "choice_" + modelData.key
                width: column.width
                text: modelData.text
                checked: modelData.key === dialog.current
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    const key = modelData.key
                    dialog.close()
                    if (key !== dialog.current && dialog.onChosen)
                        dialog.onChosen(key)
                }
            }
        }
    }
}
