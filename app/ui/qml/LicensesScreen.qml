import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// The components and libraries the program ships, each with its licence. A press opens the
// licence's full text (copyright lines first, then the licence, selectable, fixed-pitch as the
// texts are laid out); back returns to the list where it was left.
Rectangle {
    id: screen
    readonly property bool shown: StackView.view ? StackView.status === StackView.Active : visible
    // The entry whose full text is open; -1 while the list shows.
    property int openIndex: -1
    readonly property var openEntry: openIndex >= 0 ? Info.licenses[openIndex] : null
    signal closeRequested

    function openLicense(index) {
        licenseText.text = Info.licenseDocument(index)
        textView.contentY = 0
        openIndex = index
        licenseText.forceActiveFocus()
    }
    // Back leaves the text first, then the page.
    function back() {
        if (openIndex < 0) {
            closeRequested()
            return
        }
        const row = list.itemAtIndex(openIndex)
        openIndex = -1
        licenseText.text = ""
        if (row)
            row.forceActiveFocus()
    }

    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: screen.shown
        onActivated: screen.back()
    }
    ScreenTitleBar {
        id: titleBar
        objectName: "licensesTitle"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: screen.openEntry ? screen.openEntry.package
                                : Brand.tr("Открытые библиотеки", "Open-source licenses")
        onBackRequested: screen.back()
    }

    // Stays alive under the text, so back finds it scrolled where it was.
    ListView {
        id: list
        objectName: "licenseList"
        visible: screen.openIndex < 0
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
                font.pixelSize: Brand.textSize(16)
                font.weight: Font.DemiBold
                color: Brand.text
            }
        }
        delegate: SettingsRow {
            required property var modelData
            required property int index
            objectName: "license_" + index
            width: ListView.view.width
            title: modelData.package
            subtitle: modelData.license
            chevron: true
            onClicked: screen.openLicense(index)
        }
    }

    Flickable {
        id: textView
        objectName: "licenseTextView"
        visible: screen.openIndex >= 0
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: Math.min(parent.width - 24, 640)
        anchors.horizontalCenter: parent.horizontalCenter
        clip: true
        contentWidth: width
        contentHeight: textColumn.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        // Reading keys scroll the view (the cursor of a read-only text would not), wherever
        // the focus is on it; shifted ones still select.
        Keys.onPressed: event => {
            const page = textView.height - 48
            const step = {
                [Qt.Key_Down]: 40, [Qt.Key_Up]: -40,
                [Qt.Key_PageDown]: page, [Qt.Key_PageUp]: -page,
                [Qt.Key_Space]: page
            }[event.key]
            if (step === undefined || event.modifiers !== Qt.NoModifier)
                return
            const bottom = Math.max(0, textView.contentHeight - textView.height)
            textView.contentY = Math.max(0, Math.min(bottom, textView.contentY + step))
            event.accepted = true
        }

        ColumnLayout {
            id: textColumn
            width: textView.width
            spacing: 8
            SettingsRow {
                objectName: "licenseSource"
                visible: screen.openEntry !== null && screen.openEntry.link !== ""
                title: screen.openEntry ? screen.openEntry.license : ""
                subtitle: screen.openEntry ? screen.openEntry.link : ""
                trailingIcon: "open_in_new"
                onClicked: App.openUrl(screen.openEntry.link)
            }
            TextEdit {
                id: licenseText
                objectName: "licenseText"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnPress: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: App.monoFamily
                font.pixelSize: Brand.textSize(12)
                color: Brand.text
                selectionColor: Brand.alpha(Brand.primary, 0.4)
                selectedTextColor: Brand.text
                Accessible.role: Accessible.StaticText
                Accessible.name: Brand.tr("Текст лицензии", "License text")
                // Reading keys scroll the view before the text takes them.
                Keys.forwardTo: [textView]
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: screen.back()
    }
}
