import QtQuick

// A Material icon by name, from the icon font in the program's resources.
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
            "arrow_back": 0xe5c4, "shield": 0xe9e0, "open_in_new": 0xe89e,
            "content_copy": 0xe14d, "code": 0xe86f, "article": 0xef42, "restart_alt": 0xf053,
            "campaign": 0xef49, "qr_code": 0xef6b, "image": 0xe3f4, "check": 0xe5ca,
            "arrow_drop_down": 0xe5c5, "close": 0xe5cd
        })

    text: codepoints[name] !== undefined ? String.fromCodePoint(codepoints[name]) : ""
    textFormat: Text.PlainText
    font.family: Brand.iconFont.font.family
    font.pixelSize: size
    color: Brand.textVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
