import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A pill button with an icon: filled in the primary colour, or outlined. While busy a small
// spinner takes the place of the icon and label. Space and Enter press it while it has the focus.
AbstractButton {
    id: button
    property string iconName
    property bool filled: false
    property bool busy: false

    implicitHeight: 44
    implicitWidth: row.implicitWidth + 40
    hoverEnabled: true
    // A busy button keeps its colour: the spinner says why it does not answer.
    opacity: enabled || busy ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: height / 2
        color: button.filled ? Brand.primary
                             : button.hovered ? Brand.alpha(Brand.primary, 0.08) : "transparent"
        border.width: button.filled ? 0 : 1
        border.color: Brand.outline
        Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }
        FocusRing {
            shown: button.visualFocus
            radius: height / 2
        }
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        BusyIndicator {
            anchors.centerIn: parent
            width: 24
            height: 24
            padding: 0
            running: button.busy
            visible: running
            Material.accent: button.filled ? Brand.textOnPrimary : Brand.primary
        }
        Row {
            id: row
            anchors.centerIn: parent
            visible: !button.busy
            spacing: 8
            Icon {
                name: button.iconName
                size: 20
                visible: button.iconName !== ""
                Accessible.ignored: true
                color: button.filled ? Brand.textOnPrimary : Brand.primary
            }
            Label {
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: Brand.textSize(14)
                font.weight: Font.Medium
                color: button.filled ? Brand.textOnPrimary : Brand.primary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
