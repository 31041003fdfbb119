import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvan.Ui

// Start-up failed (an unreadable store, say): the reason in the interface language, the system's
// own words below it in small print, and a way to try again.
BrandBackground {
    id: page
    property string reason
    property string detail: App.initErrorDetail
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
            font.pixelSize: Brand.textSize(18)
            font.weight: Font.DemiBold
            color: Brand.text
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "errorReason"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.reason
            textFormat: Text.PlainText
            color: Brand.textVariant
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "errorDetail"
            Layout.fillWidth: true
            Layout.topMargin: -6
            visible: page.detail !== ""
            horizontalAlignment: Text.AlignHCenter
            text: page.detail
            textFormat: Text.PlainText
            font.pixelSize: Brand.captionSize
            color: Brand.alpha(Brand.textVariant, 0.8)
            // A path has no spaces to break at.
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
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
