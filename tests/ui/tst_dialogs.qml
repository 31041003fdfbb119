import QtQuick
import QtTest
import QtQuick.Controls
import Zelvan.Ui

// Every kind of dialog answers the keyboard: Enter presses its default button (or the button
// that has the focus), Escape cancels.
TestCase {
    id: testCase
    name: "Dialogs"
    width: 420
    height: 640
    when: windowShown
    visible: true

    Component {
        id: confirmComponent
        BrandDialog {
            title: "Delete?"
            acceptText: "Delete"
        }
    }
    // As the home screen asks before deleting: a name that wraps under the title.
    Component {
        id: namedConfirmComponent
        BrandDialog {
            id: named
            title: "Delete subscription?"
            acceptText: "Delete"
            preferredWidth: 360
            Label {
                width: named.availableWidth
                text: "Nordic Premium — a subscription name long enough to wrap onto a second line"
                wrapMode: Text.Wrap
            }
        }
    }
    Component {
        id: textComponent
        TextEditDialog {}
    }
    Component {
        id: logsComponent
        LogsDialog {}
    }
    Component {
        id: choiceComponent
        ChoiceDialog {}
    }
    SignalSpy {
        id: accepted
        signalName: "accepted"
    }
    SignalSpy {
        id: rejected
        signalName: "rejected"
    }

    // Opens a dialog of `kind`; `results` collects what its callback was given.
    function openDialog(kind, results) {
        const components = { confirm: confirmComponent, named: namedConfirmComponent,
                             text: textComponent, logs: logsComponent }
        const dialog = createTemporaryObject(components[kind], testCase)
        accepted.clear()
        accepted.target = dialog
        rejected.clear()
        rejected.target = dialog
        if (kind === "text")
            dialog.edit("Name", "old", "", text => results.push(text))
        else if (kind === "logs")
            dialog.showLogs("line one\nline two")
        else
            dialog.open()
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function test_keys_data() {
        return [
            { tag: "confirm: Enter", kind: "confirm", key: Qt.Key_Return, outcome: "accepted" },
            { tag: "confirm: keypad Enter", kind: "confirm", key: Qt.Key_Enter, outcome: "accepted" },
            { tag: "confirm: Escape", kind: "confirm", key: Qt.Key_Escape, outcome: "rejected" },
            { tag: "confirm: Enter on Cancel", kind: "confirm", tabs: 1, key: Qt.Key_Return,
              outcome: "rejected" },
            { tag: "text: Enter saves", kind: "text", type: "new", key: Qt.Key_Return,
              outcome: "accepted", results: ["new"] },
            { tag: "text: Escape keeps", kind: "text", type: "new", key: Qt.Key_Escape,
              outcome: "rejected", results: [] },
            // Close is the default button; it cancels, as closing does.
            { tag: "logs: Enter closes", kind: "logs", key: Qt.Key_Return, outcome: "rejected" },
            { tag: "logs: Escape", kind: "logs", key: Qt.Key_Escape, outcome: "rejected" },
        ]
    }
    function test_keys(data) {
        const results = []
        const dialog = openDialog(data.kind, results)
        if (data.type) {
            keySequence(StandardKey.SelectAll)
            keyClick(Qt.Key_Delete)
            for (const c of data.type)
                keyClick(c)
        }
        for (let i = 0; i < (data.tabs || 0); ++i)
            keyClick(Qt.Key_Tab)
        keyClick(data.key)
        tryCompare(dialog, "visible", false)
        compare(accepted.count, data.outcome === "accepted" ? 1 : 0)
        compare(rejected.count, data.outcome === "rejected" ? 1 : 0)
        if (data.results)
            compare(results, data.results)
    }

    function test_choiceKeys_data() {
        return [
            { tag: "Enter on the current option", tabs: 0, key: Qt.Key_Return, chosen: [] },
            { tag: "Enter on another option", tabs: 1, key: Qt.Key_Return, chosen: ["dark"] },
            { tag: "Space on another option", tabs: 1, key: Qt.Key_Space, chosen: ["dark"] },
            { tag: "Escape", tabs: 1, key: Qt.Key_Escape, chosen: [] },
        ]
    }
    function test_choiceKeys(data) {
        const dialog = createTemporaryObject(choiceComponent, testCase)
        const chosen = []
        dialog.choose("Theme", [{ key: "light", text: "Light" }, { key: "dark", text: "Dark" }],
                      "light", key => chosen.push(key))
        tryCompare(dialog, "opened", true)
        for (let i = 0; i < data.tabs; ++i)
            keyClick(Qt.Key_Tab)
        keyClick(data.key)
        tryCompare(dialog, "visible", false)
        compare(chosen, data.chosen)
    }

    // The default button is the one that looks like it: filled, not flat.
    function test_defaultButtonLooksDefault() {
        const dialog = openDialog("confirm", [])
        const accept = findChild(dialog.footer, "dialogAccept")
        const reject = findChild(dialog.footer, "dialogReject")
        verify(dialog.defaultButton === accept)
        verify(accept.highlighted && !accept.flat)
        verify(!reject.highlighted && reject.flat)
        dialog.reject()
    }

    // Sizing a dialog by its content must settle at once: a binding loop is a fault that shows
    // only as a warning in the log.
    function test_openingLeavesNoWarnings_data() {
        return [{ tag: "confirm", kind: "confirm" }, { tag: "named", kind: "named" },
                { tag: "text", kind: "text" }, { tag: "logs", kind: "logs" }]
    }
    function test_openingLeavesNoWarnings(data) {
        failOnWarning(/.*/)
        const dialog = openDialog(data.kind, [])
        wait(50)
        dialog.reject()
        tryCompare(dialog, "visible", false)
    }
}
