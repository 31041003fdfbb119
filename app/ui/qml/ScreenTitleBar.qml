import QtQuick
import QtQuick.Controls

// The bar of a screen pushed over home: the way back and the screen's title.
Item {
    id: bar
    property string title
    signal backRequested

    implicitHeight: 56

    IconButton {
        id: back
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 44
        implicitHeight: 44
        name: Brand.tr("Назад", "Back")
        iconName: "arrow_back"
        iconSize: 22
        iconColor: Brand.text
        onTriggered: bar.backRequested()
    }
    Label {
        anchors.left: back.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        textFormat: Text.PlainText
        font.pixelSize: Brand.textSize(19)
        font.weight: Font.DemiBold
        color: Brand.text
        elide: Text.ElideRight
    }
}
