import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row of a settings list: title, an optional subtitle (two lines at most), and on the right
// a value in the primary colour, a switch, or a chevron. A switch row toggles when pressed
// anywhere; `toggled` reports the new state.
AbstractButton {
    id: row
    property string title
    property string subtitle
    property string value
    property bool isSwitch: false
    property bool on: false
    property bool chevron: false
    // An icon at the row's end (open externally, copy).
    property string trailingIcon
    property string iconName
    // Drawn on the left instead of an icon (the about row's logo).
    property Component leading: null
    // False for a row that only shows a fact: neither pressed nor reached by Tab.
    property bool pressable: true
    signal toggled(bool on)

    Layout.fillWidth: true
    implicitHeight: Math.max(56, content.implicitHeight + 20)
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: pressable
    focusPolicy: pressable ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: !pressable ? Accessible.StaticText
                                : isSwitch ? Accessible.CheckBox : Accessible.Button
    Accessible.name: title
    Accessible.description: value !== "" ? value : subtitle
    Accessible.checkable: isSwitch
    Accessible.checked: isSwitch && on

    onClicked: {
        if (isSwitch)
            toggled(!on)
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 12
        color: row.pressable && row.pressed ? Brand.alpha(Brand.primary, 0.14)
                           : row.hovered ? Brand.alpha(Brand.primary, 0.07) : "transparent"
        FocusRing {
            shown: row.visualFocus
            anchors.margins: 0
            radius: parent.radius
        }
    }
    contentItem: RowLayout {
        id: content
        spacing: 14
        // The icons only decorate: the row's accessible name and description say it all.
        Icon {
            visible: row.iconName !== "" && !row.leading
            name: row.iconName
            color: Brand.textVariant
            Accessible.ignored: true
        }
        Loader {
            visible: active
            active: row.leading !== null
            sourceComponent: row.leading
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: Brand.textSize(15)
                color: Brand.text
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: Brand.textSize(12)
                color: Brand.textVariant
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Label {
            visible: row.value !== ""
            Layout.maximumWidth: 200
            text: row.value
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(14)
            font.weight: Font.Medium
            color: Brand.primary
            elide: Text.ElideRight
        }
        Switch {
            objectName: "rowSwitch"
            visible: row.isSwitch
            // Shows the setting; the setting, not a press, moves it.
            checkable: false
            checked: row.on
            focusPolicy: Qt.NoFocus
            padding: 0
            onClicked: row.toggled(!row.on)
        }
        Icon {
            visible: row.trailingIcon !== ""
            name: row.trailingIcon
            size: 20
            Accessible.ignored: true
        }
        Icon {
            visible: row.chevron
            name: "chevron_right"
            Accessible.ignored: true
        }
    }
}
