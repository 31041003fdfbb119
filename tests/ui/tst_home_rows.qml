import QtQuick
import QtTest
import Zelvan.Ui

// The home list over the runner's store: "Folded" is collapsed and has two servers, "Nothing yet"
// has none.
TestCase {
    id: testCase
    name: "HomeRows"
    width: 420
    height: 780
    when: windowShown

    Component {
        id: homeComponent
        HomeScreen {
            width: testCase.width
            height: testCase.height
        }
    }

    // The list's rows as drawn: { kind, text } with kind "header", "server" or "note".
    function rowsOf(home) {
        const list = home.list
        list.forceLayout()
        const rows = []
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i).item
            verify(item, "row " + i + " is drawn")
            rows.push(item.objectName === "subscriptionHeader" ? { kind: "header", text: item.row.name }
                    : item.objectName === "serverRow" ? { kind: "server", text: item.title }
                    : { kind: "note", text: item.text })
        }
        return rows
    }
    // The rows that follow the header of `name`, up to the next header.
    function rowsUnder(home, name) {
        const rows = rowsOf(home)
        const at = rows.findIndex(r => r.kind === "header" && r.text === name)
        verify(at >= 0, name + " has a header")
        const end = rows.findIndex((r, i) => i > at && r.kind === "header")
        return rows.slice(at + 1, end < 0 ? rows.length : end)
    }

    function test_collapsedSubscriptionShowsOnlyItsHeader() {
        const home = createTemporaryObject(homeComponent, testCase)
        compare(rowsUnder(home, "Folded"), [])

        Home.toggleCollapsed("collapsed001")
        tryVerify(() => rowsUnder(home, "Folded").length === 2)
        compare(rowsUnder(home, "Folded"), [{ kind: "server", text: "Oslo" },
                                             { kind: "server", text: "Riga" }])
        Home.toggleCollapsed("collapsed001")
        tryVerify(() => rowsUnder(home, "Folded").length === 0)
    }

    function test_emptySubscriptionShowsTheNote() {
        const home = createTemporaryObject(homeComponent, testCase)
        compare(rowsUnder(home, "Nothing yet"),
                [{ kind: "note", text: "No servers — pull down to refresh" }])

        // Collapsing it hides the note too.
        Home.toggleCollapsed("empty0000001")
        tryVerify(() => rowsUnder(home, "Nothing yet").length === 0)
        Home.toggleCollapsed("empty0000001")
        tryVerify(() => rowsUnder(home, "Nothing yet").length === 1)
    }
}
