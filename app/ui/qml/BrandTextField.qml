import QtQuick
import QtQuick.Controls

// A one-line text field in the window's outlined look, like its multi-line fields: a thicker
// border in the accent colour while it has the focus, whether from Tab or a click (its caret is
// there either way).
TextField {
    id: field
    // The text was refused: the border takes the error colour.
    property bool failed: false
    selectByMouse: true
    color: Brand.text
    placeholderTextColor: Brand.alpha(Brand.textVariant, 0.7)
    font.pixelSize: Brand.textSize(14)
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    background: Rectangle {
        implicitHeight: 44
        radius: 12
        color: Brand.surfaceContainer
        border.width: field.activeFocus ? 2 : 1
        border.color: field.failed ? Brand.error
                                   : field.activeFocus ? Brand.primary : Brand.outlineVariant
    }
}
