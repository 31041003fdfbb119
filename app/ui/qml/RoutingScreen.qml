import QtQuick
import Zelvan.Ui
import QtQuick.Controls
import QtQuick.Layouts

// The routing switches and the user's two lists of sites. Nothing is written while the screen
// is up; going back writes what changed, once, and the settings screen saves it.
Rectangle {
    id: screen
    readonly property bool shown: StackView.view ? StackView.status === StackView.Active : visible
    property bool directTm
    property bool blockAds
    property alias directField: direct
    property alias proxyField: proxy
    // A switch or a list differs from the stored settings.
    property bool changed: false
    signal closeRequested

    // Writes what changed; true when something did.
    function apply() {
        if (direct.text !== Settings.values.directDomains || proxy.text !== Settings.values.proxyDomains)
            changed = true
        if (changed)
            Settings.setRouting(directTm, blockAds, direct.text, proxy.text)
        return changed
    }
    function goBack() {
        apply()
        closeRequested()
    }

    // Copies, not bindings: a later change of the settings must not overwrite what is typed.
    Component.onCompleted: {
        directTm = Settings.values.directTm
        blockAds = Settings.values.blockAds
        direct.text = Settings.values.directDomains
        proxy.text = Settings.values.proxyDomains
    }

    color: Brand.surface
    Behavior on color { ColorAnimation { duration: Brand.themeAnimation } }

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: screen.shown
        onActivated: screen.goBack()
    }
    ScreenTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: Brand.tr("Маршрутизация", "Routing")
        onBackRequested: screen.goBack()
    }

    component DomainField: ColumnLayout {
        id: domainField
        property string title
        property alias text: area.text
        // Drawn by the field itself, wrapped: the style's own placeholder is cut to one line.
        property string placeholderText
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 12
        spacing: 6
        Label {
            text: domainField.title
            textFormat: Text.PlainText
            font.pixelSize: Brand.textSize(14)
            font.weight: Font.Medium
            color: Brand.text
        }
        ScrollView {
            objectName: domainField.objectName + "Scroll"
            Layout.fillWidth: true
            // Three lines at least (or the hint's), eight at most; longer lists scroll.
            Layout.preferredHeight: Math.max(3, hint.visible ? hint.lineCount : 0,
                                             Math.min(8, area.lineCount)) * area.font.pixelSize * 1.45
                                    + area.topPadding + area.bottomPadding
            TextArea {
                id: area
                objectName: domainField.objectName + "Area"
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                textFormat: TextEdit.PlainText
                font.pixelSize: Brand.textSize(14)
                Accessible.name: domainField.title
                Accessible.description: domainField.placeholderText
                // A list of sites has no use for tab characters: Tab moves on, as in a form.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                background: Rectangle {
                    radius: 12
                    color: Brand.surfaceContainer
                    border.width: area.activeFocus ? 2 : 1
                    border.color: area.activeFocus ? Brand.primary : Brand.outlineVariant
                }
                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                Label {
                    id: hint
                    objectName: domainField.objectName + "Hint"
                    x: area.leftPadding
                    y: area.topPadding
                    width: area.width - area.leftPadding - area.rightPadding
                    visible: area.length === 0 && area.preeditText === ""
                    text: domainField.placeholderText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: area.font
                    color: area.placeholderTextColor
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        KeepFocusInView {
            flickable: flick
        }

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 24, 640)
            x: Math.round((flick.width - width) / 2)
            spacing: 0

            SettingsRow {
                objectName: "directTmRow"
                title: Brand.tr("Сайты .tm напрямую", ".tm sites direct")
                subtitle: Brand.tr("Туркменские сайты (.tm) идут мимо VPN — быстрее, и они не блокируют зарубежный IP",
                                   "Turkmen (.tm) sites bypass the VPN")
                isSwitch: true
                on: screen.directTm
                onToggled: on => {
                    screen.directTm = on
                    screen.changed = true
                }
            }
            SettingsRow {
                objectName: "blockAdsRow"
                title: Brand.tr("Блокировать рекламу", "Block ads")
                subtitle: Brand.tr("Рекламные и следящие домены (список geosite)",
                                   "Ad and tracking domains (geosite list)")
                isSwitch: true
                on: screen.blockAds
                onToggled: on => {
                    screen.blockAds = on
                    screen.changed = true
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 1
                color: Brand.outlineVariant
            }
            DomainField {
                id: direct
                objectName: "directField"
                title: Brand.tr("Мимо VPN", "Bypass VPN")
                placeholderText: Brand.tr("Сайты по одному в строке, например:", "One site per line, e.g.:")
                                 + "\nsalam.tm\nexample.com"
            }
            DomainField {
                id: proxy
                objectName: "proxyField"
                title: Brand.tr("Всегда через VPN", "Always through VPN")
                placeholderText: Brand.tr("Сайты по одному в строке — важнее правил выше",
                                          "One site per line — overrides the rules above")
            }
            Label {
                Layout.fillWidth: true
                Layout.margins: 16
                text: Brand.tr("Можно писать и правила Xray: domain:, full:, keyword:, regexp:, geosite:.",
                               "Xray rules also work: domain:, full:, keyword:, regexp:, geosite:.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Brand.textSize(12)
                color: Brand.textVariant
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: screen.goBack()
    }
}
