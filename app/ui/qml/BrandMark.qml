import QtQuick

// The logo mark at size × size. Layouts read the size as its implicit size: an image's own
// implicit size is its source size, twice as large for sharpness.
Item {
    property real size: 22
    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        sourceSize.width: parent.size * 2
        sourceSize.height: parent.size * 2
        source: "qrc:/assets/logo_mark.svg"
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
