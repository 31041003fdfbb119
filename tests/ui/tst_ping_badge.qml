import QtQuick
import QtTest
import Zelvan.Ui

TestCase {
    id: testCase
    name: "PingBadge"

    Component {
        id: badgeComponent
        PingBadge {}
    }

    function test_thresholds_data() {
        return [
            { tag: "fast", ping: 12, mode: "good", text: "12 ms" },
            { tag: "just under slow", ping: 299, mode: "good", text: "299 ms" },
            { tag: "exactly slow", ping: 300, mode: "slow", text: "300 ms" },
            { tag: "failed", ping: -1, mode: "failed", text: "—" },
            { tag: "never measured", ping: undefined, mode: "none", text: "" },
            { tag: "null", ping: null, mode: "none", text: "" }
        ]
    }
    function test_thresholds(data) {
        const badge = createTemporaryObject(badgeComponent, testCase, { ping: data.ping })
        compare(badge.mode, data.mode)
        compare(badge.text, data.text)
    }

    function test_colours() {
        const badge = createTemporaryObject(badgeComponent, testCase, { ping: 300 })
        compare(badge.tone, Brand.slow)
        badge.ping = 299
        compare(badge.tone, Brand.good)
        badge.ping = -1
        compare(badge.tone, Brand.bad)
    }

    function test_spinnerOnlyWhileWaitingForAValue() {
        const badge = createTemporaryObject(badgeComponent, testCase, { pinging: true })
        compare(badge.mode, "busy")
        badge.ping = 80  // the value came in while the run goes on
        compare(badge.mode, "good")
        badge.pinging = false
        badge.ping = undefined
        compare(badge.mode, "none")
        compare(badge.implicitWidth, 0)
    }
}
