import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One server of a subscription; a press selects it, its end button opens its details (a lock
// when the seller hides them).
AbstractButton {
    id: tile
    property string title
    property string subtitle
    property var ping
    property bool pingFailed
    property bool pinging
    property bool selected
    property bool connected
    property bool locked
    // Off while a list moves this item to another row: it shows the new row at once.
    property bool animated: true
    signal detailsRequested

    // Grows with the system's text size.
    implicitHeight: Math.max(58, implicitContentHeight + 16)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: title
    Accessible.description: subtitle
    // Space selects it, as a press; Enter and Return too.
    Keys.onReturnPressed: event => {
        event.accepted = true
        clicked()
    }
    Keys.onEnterPressed: event => {
        event.accepted = true
        clicked()
    }

    FocusRing {
        shown: tile.visualFocus
        radius: Brand.radius + 3
    }

    background: Rectangle {
        radius: Brand.radius
        color: tile.selected ? Brand.alpha(Brand.primary, 0.13)
                             : tile.hovered ? Qt.lighter(Brand.surfaceContainer, Brand.dark ? 1.25 : 1.02)
                             : Brand.surfaceContainer
        border.width: tile.selected ? 1 : 0
        border.color: Brand.alpha(Brand.primary, 0.65)
        Behavior on color {
            enabled: tile.animated
            ColorAnimation { duration: Brand.themeAnimation }
        }
    }

    contentItem: RowLayout {
        spacing: 12
        SelectDot {
            Layout.leftMargin: 16
            selected: tile.selected
            glowing: tile.selected && tile.connected
            animated: tile.animated
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Label {
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                font.pixelSize: Brand.textSize(14)
                font.weight: tile.selected ? Font.DemiBold : Font.Medium
                color: Brand.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                font.pixelSize: Brand.captionSize
                font.letterSpacing: Brand.captionSpacing
                color: Brand.textVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        PingBadge {
            ping: tile.ping
            failed: tile.pingFailed
            pinging: tile.pinging
        }
        IconButton {
            objectName: "detailsButton"
            Layout.rightMargin: 4
            iconName: tile.locked ? "lock" : "chevron_right"
            iconSize: tile.locked ? 18 : 22
            iconColor: Brand.textVariant
            name: Brand.tr("Настройки сервера", "Server settings")
            onTriggered: tile.detailsRequested()
        }
    }
}
