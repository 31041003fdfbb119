import QtQuick
import QtQuick.Controls

// Shown until the controller has loaded its state.
BrandBackground {
    BusyIndicator {
        anchors.centerIn: parent
        running: true
    }
}
