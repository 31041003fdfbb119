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
            { tag: "failed", ping: undefined, failed: true, mode: "failed", text: "—" },
            { tag: "never measured", ping: undefined, mode: "none", text: "" },
            { tag: "null", ping: null, mode: "none", text: "" }
        ]
    }
    function test_thresholds(data) {
        const badge = createTemporaryObject(badgeComponent, testCase,
                                            { ping: data.ping, failed: data.failed === true })
        compare(badge.mode, data.mode)
        compare(badge.text, data.text)
    }

    function test_colours() {
        const badge = createTemporaryObject(badgeComponent, testCase, { ping: 300 })
        compare(badge.tone, Brand.slow)
        badge.ping = 299
        compare(badge.tone, Brand.good)
        badge.ping = undefined
        badge.failed = true
        compare(badge.tone, Brand.bad)
    }

    function test_spinnerOnlyWhileThisServerIsMeasured() {
        const badge = createTemporaryObject(badgeComponent, testCase, { pinging: true })
        compare(badge.mode, "busy")
        // Its value came in while the run goes on with other servers.
        badge.pinging = false
        badge.ping = 80
        compare(badge.mode, "good")
        badge.ping = undefined
        compare(badge.mode, "none")
        compare(badge.implicitWidth, 0)
    }
}
