import QtQuick

// A Material icon from the system's Material Icons font, by name.
Text {
    id: icon
    property string name
    property real size: 22

    readonly property var codepoints: ({
            "settings": 0xe8b8, "speed": 0xe9e4, "stop": 0xe047, "add": 0xe145,
            "shopping_cart": 0xe8cc, "expand_more": 0xe5cf, "lock": 0xe897, "star": 0xe838,
            "refresh": 0xe5d5, "support_agent": 0xf0e2, "power": 0xe8ac,
            "chevron_right": 0xe5cc, "info": 0xe88e, "check_circle": 0xe86c, "cancel": 0xe5c9,
            "more_vert": 0xe5d4, "telegram": 0xea6b, "content_paste": 0xe14f,
            "data_object": 0xead3, "edit": 0xe3c9, "key": 0xe73c, "error": 0xe001,
            "arrow_back": 0xe5c4, "shield": 0xe9e0, "open_in_new": 0xe89e
        })

    text: codepoints[name] !== undefined ? String.fromCodePoint(codepoints[name]) : ""
    textFormat: Text.PlainText
    font.family: "Material Icons"
    font.pixelSize: size
    color: Brand.textVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
