import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// For people without a VPN: where to buy one, and the way back to pasting the link the seller
// sends after payment. A successful add through this screen closes it.
Rectangle {
    id: catalog
    // Still the screen in front: not popped, not under another screen.
    readonly property bool shown: StackView.view ? StackView.status === StackView.Active : visible
    // The window's add sheet is open over this screen: Escape is the sheet's.
    property bool sheetOpen: false
    signal closeRequested
    // The window's add sheet, for a subscription.
    signal addSheetRequested(bool json)

    // Something was added through the window's add sheet opened over this screen.
    function sheetAdded() {
        if (shown)
            closeRequested()
    }

    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: catalog.shown && !catalog.sheetOpen
        onActivated: catalog.closeRequested()
    }
    ScreenTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: Brand.tr("Купить VPN", "Buy VPN")
        onBackRequested: catalog.closeRequested()
    }

    Flickable {
        id: flick
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 32, 560)
            x: Math.round((flick.width - width) / 2)
            y: 8
            spacing: 12

            Repeater {
                model: App.catalog
                delegate: AbstractButton {
                    id: card
                    required property var modelData
                    objectName: "catalogEntry"
                    Layout.fillWidth: true
                    padding: 16
                    hoverEnabled: true
                    Accessible.name: modelData.name
                    onClicked: App.openUrl(modelData.link)

                    background: Rectangle {
                        radius: Brand.radius
                        color: card.hovered ? Qt.lighter(Brand.surfaceContainer, Brand.dark ? 1.25 : 1.02)
                                            : Brand.surfaceContainer
                        border.width: 1
                        border.color: Brand.outlineVariant
                        Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }
                    }
                    contentItem: RowLayout {
                        spacing: 14
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 44
                            implicitHeight: 44
                            radius: 22
                            color: Brand.alpha(Brand.primary, 0.16)
                            Icon {
                                anchors.centerIn: parent
                                name: "shield"
                                size: 24
                                color: Brand.primary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: Brand.textSize(15)
                                font.weight: Font.DemiBold
                                color: Brand.text
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: App.en ? card.modelData.descriptionEn : card.modelData.descriptionRu
                                textFormat: Text.PlainText
                                font.pixelSize: Brand.textSize(13)
                                color: Brand.textVariant
                                wrapMode: Text.Wrap
                            }
                        }
                        Icon {
                            Layout.alignment: Qt.AlignVCenter
                            name: "open_in_new"
                            size: 20
                        }
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                text: Brand.tr("После оплаты продавец пришлёт ссылку — нажмите на неё или вставьте в приложение.",
                               "After payment the seller sends you a link — tap it or paste it into the app.")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Brand.textSize(13)
                color: Brand.textVariant
            }
            BrandButton {
                objectName: "catalogHaveLink"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                Layout.preferredWidth: Math.max(implicitWidth, 240)
                iconName: "key"
                text: Brand.tr("У меня уже есть ссылка", "I already have a link")
                onClicked: catalog.addSheetRequested(false)
            }
        }
    }

    // The mouse's back button, as in a browser; other buttons reach the screen below it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: catalog.closeRequested()
    }
}
