import QtQuick
import QtQuick.Controls

// A pill button with an icon: filled in the primary colour, or outlined.
AbstractButton {
    id: button
    property string iconName
    property bool filled: false

    implicitHeight: 44
    implicitWidth: row.implicitWidth + 40
    hoverEnabled: true

    background: Rectangle {
        radius: height / 2
        color: button.filled ? Brand.primary
                             : button.hovered ? Brand.alpha(Brand.primary, 0.08) : "transparent"
        border.width: button.filled ? 0 : 1
        border.color: Brand.outline
        Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                name: button.iconName
                size: 20
                visible: button.iconName !== ""
                color: button.filled ? Brand.textOnPrimary : Brand.primary
            }
            Label {
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: button.filled ? Brand.textOnPrimary : Brand.primary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
