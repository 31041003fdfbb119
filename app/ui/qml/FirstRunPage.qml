import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// First start: the brand and the way in. The full first-run screen replaces this later.
BrandBackground {
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 340)
        spacing: 18

        BrandMark {
            Layout.alignment: Qt.AlignHCenter
            size: 110
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "ZELVAN"
            font.pixelSize: 26
            font.weight: Font.Bold
            font.letterSpacing: 4
            color: Brand.text
        }
        BrandButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.preferredWidth: Math.max(implicitWidth, 220)
            filled: true
            text: Brand.tr("Начать", "Get started")
            onClicked: App.finishOnboarding()
        }
    }
}
