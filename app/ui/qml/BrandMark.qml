import QtQuick

// The logo mark at size × size.
Image {
    property real size: 22
    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    source: "qrc:/assets/logo_mark.svg"
    fillMode: Image.PreserveAspectFit
    smooth: true
}
