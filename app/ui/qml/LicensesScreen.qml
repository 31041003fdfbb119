import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// The components and libraries the program ships, each with its licence and where its source
// and licence text are published.
Rectangle {
    id: screen
    readonly property bool shown: StackView.view ? StackView.status === StackView.Active : visible
    signal closeRequested

    function showMessage(text, ok) {
        messageBar.show(text, ok)
    }

    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: screen.shown
        onActivated: screen.closeRequested()
    }
    ScreenTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: Brand.tr("Открытые библиотеки", "Open-source licenses")
        onBackRequested: screen.closeRequested()
    }

    ListView {
        id: list
        objectName: "licenseList"
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: Math.min(parent.width - 24, 640)
        anchors.horizontalCenter: parent.horizontalCenter
        clip: true
        model: Info.licenses
        ScrollBar.vertical: ScrollBar {}
        header: ColumnLayout {
            width: list.width
            spacing: 4
            BrandMark {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                size: 48
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 12
                text: "Zelvan " + App.version
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Brand.text
            }
        }
        delegate: SettingsRow {
            required property var modelData
            width: ListView.view.width
            title: modelData.package
            subtitle: modelData.license + (modelData.link !== "" ? "\n" + modelData.link : "")
            trailingIcon: modelData.link !== "" ? "open_in_new" : ""
            onClicked: {
                if (modelData.link !== "")
                    App.openUrl(modelData.link)
            }
        }
    }

    MessageBar {
        id: messageBar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: Math.min(parent.width - 32, 560)
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: screen.closeRequested()
    }
}
