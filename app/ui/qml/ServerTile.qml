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
    property bool pinging
    property bool selected
    property bool connected
    property bool locked
    signal detailsRequested

    implicitHeight: 58
    hoverEnabled: true

    background: Rectangle {
        radius: Brand.radius
        color: tile.selected ? Brand.alpha(Brand.primary, 0.13)
                             : tile.hovered ? Qt.lighter(Brand.surfaceContainer, Brand.dark ? 1.25 : 1.02)
                             : Brand.surfaceContainer
        border.width: tile.selected ? 1 : 0
        border.color: Brand.alpha(Brand.primary, 0.65)
        Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }
    }

    contentItem: RowLayout {
        spacing: 12
        SelectDot {
            Layout.leftMargin: 16
            selected: tile.selected
            glowing: tile.selected && tile.connected
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Label {
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                font.pixelSize: 14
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
            pinging: tile.pinging
        }
        ToolButton {
            objectName: "detailsButton"
            Layout.rightMargin: 4
            implicitWidth: 36
            implicitHeight: 40
            padding: 0
            contentItem: Icon {
                name: tile.locked ? "lock" : "chevron_right"
                size: tile.locked ? 18 : 22
            }
            Accessible.name: Brand.tr("Подробнее о сервере", "Server details")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            ToolTip.delay: 600
            onClicked: tile.detailsRequested()
        }
    }
}
