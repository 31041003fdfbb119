import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The first start: the brand, one question and the three ways on. It goes away by itself once
// the first run is over (the window shows home as soon as the controller says so).
BrandBackground {
    id: onboarding
    signal catalogRequested
    // The window's add sheet, for a subscription.
    signal addSheetRequested(bool json)

    // Something was added through the window's add sheet opened over this screen.
    function sheetAdded() {
        App.finishOnboarding()
    }

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 24
        anchors.bottomMargin: 28
        width: Math.min(parent.width - 48, 340)
        spacing: 0

        Item { Layout.fillHeight: true; Layout.preferredHeight: 3 }

        BrandMark {
            Layout.alignment: Qt.AlignHCenter
            size: 110
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 22
            text: "ZELVAN"
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(30)
            font.weight: Font.Bold
            font.letterSpacing: 6
            color: Brand.text
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 14
            text: Brand.tr("У вас уже есть VPN?", "Do you already have a VPN?")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: Brand.textSize(17)
            color: Brand.textVariant
        }

        Item { Layout.fillHeight: true; Layout.preferredHeight: 2 }

        BrandButton {
            objectName: "onboardingHaveKey"
            Layout.fillWidth: true
            filled: true
            iconName: "key"
            text: Brand.tr("Да, у меня есть ключ", "Yes, I have a key")
            onClicked: onboarding.addSheetRequested(false)
        }
        BrandButton {
            objectName: "onboardingBuy"
            Layout.fillWidth: true
            Layout.topMargin: 12
            iconName: "shopping_cart"
            text: Brand.tr("Нет, хочу купить", "No, I want to buy")
            onClicked: onboarding.catalogRequested()
        }
        Button {
            objectName: "onboardingSkip"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Brand.textVariant
            text: Brand.tr("Пропустить", "Skip")
            onClicked: App.finishOnboarding()
        }
    }
}
