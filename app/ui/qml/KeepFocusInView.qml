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
        // A list's content may start above 0 (originY).
        const first = flickable.originY
        const last = flickable.originY + flickable.contentHeight - flickable.height
        if (top - room < flickable.contentY)
            flickable.contentY = Math.max(first, top - room)
        else if (bottom + room > flickable.contentY + flickable.height)
            flickable.contentY = Math.max(first, Math.min(last, bottom + room - flickable.height))
    }
}
