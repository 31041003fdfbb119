import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A section title in the primary colour, after a divider unless it opens the page.
ColumnLayout {
    id: section
    property string title
    property bool divider: true

    Layout.fillWidth: true
    spacing: 0

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        implicitHeight: 1
        visible: section.divider
        color: Brand.outlineVariant
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.topMargin: 8
        Layout.bottomMargin: 4
        text: section.title
        textFormat: Text.PlainText
        font.pixelSize: Brand.textSize(13)
        font.weight: Font.DemiBold
        color: Brand.primary
        Accessible.role: Accessible.Heading
    }
}
