import QtQuick

// Scrolls `flickable` so that an item inside it that takes the focus (Tab, say) comes into view,
// with a little room around it.
Connections {
    property Flickable flickable
    readonly property int room: 16

    target: flickable ? flickable.Window.window : null

    function onActiveFocusItemChanged() {
        const item = target.activeFocusItem
        let inside = false
        for (let p = item; p && !inside; p = p.parent)
            inside = p === flickable.contentItem
        if (!inside)
            return
        const top = item.mapToItem(flickable.contentItem, 0, 0).y
        const bottom = top + item.height
        if (top - room < flickable.contentY)
            flickable.contentY = Math.max(0, top - room)
        else if (bottom + room > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(flickable.contentHeight - flickable.height,
                                          bottom + room - flickable.height)
    }
}
