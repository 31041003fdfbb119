import QtQuick
import QtTest
import Zelvan.Ui

TestCase {
    id: testCase
    name: "IconButton"
    width: 200
    height: 100
    when: windowShown
    // A TestCase hides itself; the buttons under it must take keys.
    visible: true

    Component {
        id: pairComponent
        Row {
            property alias first: first
            property alias second: second
            IconButton {
                id: first
                name: "Refresh"
                iconName: "refresh"
            }
            IconButton {
                id: second
                name: "Test ping"
                iconName: "speed"
            }
        }
    }
    SignalSpy {
        id: triggeredSpy
        signalName: "triggered"
    }
    SignalSpy {
        id: busySpy
        signalName: "busyTriggered"
    }

    function makePair() {
        const pair = createTemporaryObject(pairComponent, testCase)
        triggeredSpy.clear()
        triggeredSpy.target = pair.second
        busySpy.clear()
        busySpy.target = pair.second
        return pair
    }

    function test_readsAsANamedButton() {
        const pair = makePair()
        compare(pair.first.Accessible.role, Accessible.Button)
        compare(pair.first.Accessible.name, "Refresh")
    }

    function test_tabReachesItAndShowsTheRing() {
        const pair = makePair()
        pair.first.forceActiveFocus(Qt.TabFocusReason)
        verify(pair.first.visualFocus)
        compare(pair.first.background.border.width, 2)
        keyClick(Qt.Key_Tab)
        verify(pair.second.activeFocus)
        verify(pair.second.visualFocus)
        compare(pair.first.background.border.width, 0)
    }

    function test_keysPressIt_data() {
        return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space }]
    }
    function test_keysPressIt(data) {
        const pair = makePair()
        pair.second.forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        compare(triggeredSpy.count, 1)
        compare(busySpy.count, 0)
    }

    function test_busyPressRunsOnlyTheBusyAction() {
        const pair = makePair()
        pair.second.busy = true
        // Without a busy action a busy button takes no press.
        verify(!pair.second.enabled)
        pair.second.hasBusyAction = true
        verify(pair.second.enabled)
        verify(!pair.second.glyph.visible)
        pair.second.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(busySpy.count, 1)
        compare(triggeredSpy.count, 0)
        pair.second.busy = false
        keyClick(Qt.Key_Return)
        compare(triggeredSpy.count, 1)
        verify(pair.second.glyph.visible)
    }
}
