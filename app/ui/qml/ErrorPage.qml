import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Start-up failed (an unreadable store, say): the reason and a way to try again.
BrandBackground {
    id: page
    property string reason
    signal retry

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 340)
        spacing: 14

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 48
            color: Brand.bad
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Brand.tr("Не удалось запустить Zelvan", "Zelvan could not start")
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Brand.text
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.reason
            textFormat: Text.PlainText
            color: Brand.textVariant
            wrapMode: Text.Wrap
        }
        BrandButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.max(implicitWidth, 180)
            filled: true
            iconName: "refresh"
            text: Brand.tr("Повторить", "Try again")
            onClicked: page.retry()
        }
    }
}
