import QtQuick
import QtQuick.Controls

// A round icon button: a tooltip that repeats its accessible name, hover and press tints, and a
// ring while it has the keyboard's focus (Tab), where Enter, Return and Space press it. Busy: a
// spinner replaces the icon; with a busy action a stop square sits on the spinner and a press
// runs it (busyTriggered), without one a press does nothing. Users listen to `triggered`.
AbstractButton {
    id: button
    // What a screen reader says and the tooltip shows: an icon alone tells it nobody.
    required property string name
    property string iconName
    property real iconSize: 20
    property color iconColor: Brand.textVariant
    property bool busy
    property bool hasBusyAction
    // The icon itself, for a control that turns it (collapse).
    readonly property alias glyph: glyphItem
    signal triggered
    signal busyTriggered

    implicitWidth: 36
    implicitHeight: 36
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    activeFocusOnTab: true
    enabled: !busy || hasBusyAction
    Accessible.role: Accessible.Button
    Accessible.name: name
    ToolTip.visible: (hovered || visualFocus) && name !== ""
    ToolTip.text: name
    ToolTip.delay: 600

    onClicked: busy ? busyTriggered() : triggered()
    // Space presses every button; Enter and Return press this one too.
    Keys.onReturnPressed: event => {
        event.accepted = true
        clicked()
    }
    Keys.onEnterPressed: event => {
        event.accepted = true
        clicked()
    }

    background: Rectangle {
        radius: width / 2
        color: button.pressed ? Brand.alpha(Brand.primary, 0.2)
                              : button.hovered ? Brand.alpha(Brand.text, 0.08) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Brand.focusRing
        Behavior on color { ColorAnimation { duration: 120 } }
    }

    contentItem: Item {
        Icon {
            id: glyphItem
            anchors.centerIn: parent
            visible: !button.busy
            name: button.iconName
            size: button.iconSize
            color: button.iconColor
        }
        Loader {
            anchors.centerIn: parent
            active: button.busy
            sourceComponent: Spinner {
                width: button.iconSize
                height: button.iconSize
            }
        }
        Rectangle {
            anchors.centerIn: parent
            visible: button.busy && button.hasBusyAction
            width: 7
            height: 7
            radius: 1
            color: Brand.textVariant
        }
    }
}
