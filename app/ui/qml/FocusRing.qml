import QtQuick

// The ring a keyboard user follows: drawn just outside its parent while `shown` (bind it to the
// control's visualFocus, so a click with the mouse leaves no ring behind).
Rectangle {
    property bool shown: false

    anchors.fill: parent
    anchors.margins: -3
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Brand.focusRing
}
