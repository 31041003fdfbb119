import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvan.Ui

// Shown until the controller has loaded its state. While a tunnel that zelvan-cli keeps holds the
// data folder, it says so and offers to end that tunnel.
BrandBackground {
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 14

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: true
        }
        Label {
            objectName: "folderHolder"
            Layout.fillWidth: true
            visible: App.folderHolder !== ""
            horizontalAlignment: Text.AlignHCenter
            text: App.folderHolder
            textFormat: Text.PlainText
            color: Brand.textVariant
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        }
        BrandButton {
            objectName: "endFolderHolder"
            Layout.alignment: Qt.AlignHCenter
            visible: App.folderHolder !== ""
            text: Brand.tr("Отключить этот туннель", "Disconnect that tunnel")
            iconName: "power"
            onClicked: App.endFolderHolder()
        }
    }
}
