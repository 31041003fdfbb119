import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// No subscription yet: the mark, a line of text and the two ways forward.
Item {
    id: empty
    signal addRequested
    signal catalogRequested

    ColumnLayout {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -30
        spacing: 16

        BrandMark {
            Layout.alignment: Qt.AlignHCenter
            size: 72
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            text: Brand.tr("Пока нет ни одной подписки", "No subscriptions yet")
            color: Brand.textVariant
            font.pixelSize: Brand.textSize(15)
        }
        BrandButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.max(implicitWidth, 220)
            filled: true
            iconName: "add"
            text: Brand.tr("Добавить ключ", "Add a key")
            onClicked: empty.addRequested()
        }
        BrandButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.max(implicitWidth, 220)
            iconName: "shopping_cart"
            text: Brand.tr("Купить VPN", "Buy VPN")
            onClicked: empty.catalogRequested()
        }
    }
}
