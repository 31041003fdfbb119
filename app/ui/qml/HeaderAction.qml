import QtQuick
import QtQuick.Controls

// A small icon action of a subscription header. Busy: a spinner replaces the icon; with a busy
// action a stop square sits on the spinner and a press runs it, without one a press does nothing.
ToolButton {
    id: action
    property string iconName
    property string tip
    property bool busy
    property bool hasBusyAction
    property color iconColor: Brand.textVariant
    signal triggered
    signal busyTriggered

    implicitWidth: 36
    implicitHeight: 36
    enabled: !busy || hasBusyAction
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 600
    onClicked: busy ? busyTriggered() : triggered()

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            visible: !action.busy
            name: action.iconName
            size: 20
            color: action.iconColor
        }
        Loader {
            anchors.centerIn: parent
            active: action.busy
            sourceComponent: Spinner {
                width: 20
                height: 20
            }
        }
        Rectangle {
            anchors.centerIn: parent
            visible: action.busy && action.hasBusyAction
            width: 7
            height: 7
            radius: 1
            color: Brand.textVariant
        }
    }
}
