import QtQuick
import QtQuick.Controls

// The bar of a screen pushed over home: the way back and the screen's title.
Item {
    id: bar
    property string title
    signal backRequested

    implicitHeight: 56

    ToolButton {
        id: back
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 44
        implicitHeight: 44
        contentItem: Icon {
            name: "arrow_back"
            color: Brand.text
        }
        Accessible.name: Brand.tr("Назад", "Back")
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing {
            shown: back.visualFocus
            anchors.margins: 2
            radius: width / 2
        }
        ToolTip.visible: hovered
        ToolTip.text: Brand.tr("Назад", "Back")
        ToolTip.delay: 600
        onClicked: bar.backRequested()
    }
    Label {
        anchors.left: back.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        textFormat: Text.PlainText
        font.pixelSize: 19
        font.weight: Font.DemiBold
        color: Brand.text
        elide: Text.ElideRight
    }
}
