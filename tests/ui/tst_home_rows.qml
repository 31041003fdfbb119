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
    visible: true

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
            const item = list.itemAtIndex(i)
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

    // A long "Folded", expanded: 60 servers, the 31st selected.
    function longList(home) {
        const names = []
        for (let i = 0; i < 60; ++i)
            names.push("Server " + i)
        TestHooks.setServers("/a", names)
        Home.refresh("collapsed001")
        tryVerify(() => !Home.busy, 5000)
        Home.toggleCollapsed("collapsed001")
        tryVerify(() => home.list.count > 60)
        Home.select("collapsed001", 30)
        tryVerify(() => Home.rows.data(Home.rows.index(31, 0), HomeRowsModel.SelectedRole))
    }
    function restoreStore() {
        TestHooks.setServers("/a", ["Oslo", "Riga"])
        Home.refresh("collapsed001")
        tryVerify(() => !Home.busy, 5000)
        Home.select("collapsed001", 0)
        if (!Home.rows.data(Home.rows.index(0, 0), HomeRowsModel.CollapsedRole))
            Home.toggleCollapsed("collapsed001")
    }
    // Every drawn row shows its own model row: its kind, title and selection.
    function verifyDrawnRows(home) {
        const list = home.list
        list.forceLayout()
        let drawn = 0
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (!item || !item.visible)
                continue
            ++drawn
            const at = Home.rows.index(i, 0)
            const kind = Home.rows.data(at, HomeRowsModel.KindRole)
            if (kind === "header") {
                compare(item.objectName, "subscriptionHeader", "row " + i)
                compare(item.row.name, Home.rows.data(at, HomeRowsModel.NameRole))
            } else if (kind === "note") {
                compare(item.objectName, "noteRow", "row " + i)
            } else {
                compare(item.objectName, "serverRow", "row " + i)
                compare(item.title, Home.rows.data(at, HomeRowsModel.TitleRole), "row " + i)
                const selected = Home.rows.data(at, HomeRowsModel.SelectedRole)
                compare(item.selected, selected, "row " + i)
                // No colour or dot still on its way from the row the item showed before.
                compare(item.background.color, selected ? Brand.alpha(Brand.primary, 0.13)
                                                        : Brand.surfaceContainer, "row " + i)
            }
        }
        verify(drawn > 5)
    }

    function test_reusedRowsShowOnlyTheirOwnRow() {
        const home = createTemporaryObject(homeComponent, testCase)
        home.height = 400
        longList(home)
        const list = home.list
        // Down a screen at a time, past the selected row, and back up.
        const end = list.contentHeight - list.height
        for (let y = list.originY; y < end; y += list.height * 0.8) {
            list.contentY = y
            verifyDrawnRows(home)
        }
        for (let y = end; y > list.originY; y -= list.height * 0.8) {
            list.contentY = y
            verifyDrawnRows(home)
        }
        restoreStore()
    }

    // The list row (its index) whose item holds `item`, or -1 outside the rows.
    function rowOf(home, item) {
        for (let p = item; p; p = p.parent) {
            if (p.parent === home.list.contentItem)
                return p.index !== undefined ? p.index : -1
        }
        return -1
    }

    // Tab walks every row in the list's order, also after scrolling has made and reused the
    // rows' items out of order; each row it reaches comes into view; Return selects a server.
    function test_tabWalksTheRowsInOrder() {
        const home = createTemporaryObject(homeComponent, testCase)
        home.height = 400
        longList(home)
        const list = home.list
        tryVerify(() => selectedRowInView(home))
        list.positionViewAtEnd()
        list.forceLayout()
        list.positionViewAtBeginning()
        list.forceLayout()
        wait(0)  // the list's own updates after scrolling

        findChild(list.itemAtIndex(0), "collapseButton").forceActiveFocus(Qt.TabFocusReason)
        const reached = []
        let selectedByKey = false
        for (let step = 0; step < 400; ++step) {
            const item = testCase.Window.window.activeFocusItem
            const row = rowOf(home, item)
            if (row < 0)
                break
            if (reached[reached.length - 1] !== row)
                reached.push(row)
            const top = item.mapToItem(list.contentItem, 0, 0).y
            verify(top >= list.contentY - 1 && top + item.height <= list.contentY + list.height + 1,
                   "row " + row + " is in view")
            if (!selectedByKey && item.objectName === "serverRow" && row === 40) {
                keyClick(Qt.Key_Return)
                tryVerify(() => Home.rows.data(Home.rows.index(40, 0), HomeRowsModel.SelectedRole))
                selectedByKey = true
            }
            keyClick(Qt.Key_Tab)
        }
        verify(selectedByKey, "Return on a server row selects it")
        for (let i = 1; i < reached.length; ++i)
            verify(reached[i] > reached[i - 1], "row " + reached[i] + " after " + reached[i - 1])
        // Every row but the note of an empty subscription takes the focus.
        for (let row = 0; row < list.count; ++row) {
            if (Home.rows.data(Home.rows.index(row, 0), HomeRowsModel.KindRole) !== "note")
                verify(reached.indexOf(row) >= 0, "row " + row + " is reached")
        }
        restoreStore()
    }

    // The row of the selected server is on screen: its top and bottom inside the list's view.
    function selectedRowInView(home) {
        const list = home.list
        list.forceLayout()
        for (let i = 0; i < list.count; ++i) {
            if (Home.rows.data(Home.rows.index(i, 0), HomeRowsModel.SelectedRole)) {
                const item = list.itemAtIndex(i)
                return item !== null && item.y >= list.contentY
                        && item.y + item.height <= list.contentY + list.height
            }
        }
        return false
    }

    function test_aNewlySelectedServerIsScrolledIntoView() {
        const home = createTemporaryObject(homeComponent, testCase)
        home.height = 400
        longList(home)
        tryVerify(() => selectedRowInView(home))
        home.list.positionViewAtBeginning()
        verify(!selectedRowInView(home))
        // Selected elsewhere (the tray, a deep link): the list follows.
        Home.select("collapsed001", 55)
        tryVerify(() => selectedRowInView(home))
        Home.select("collapsed001", 2)
        tryVerify(() => selectedRowInView(home))
        restoreStore()
    }

    SignalSpy {
        id: addSpy
        target: App
        signalName: "addFinished"
    }

    function test_aNewlyAddedServerIsScrolledIntoView() {
        const home = createTemporaryObject(homeComponent, testCase)
        home.height = 400
        longList(home)
        home.list.positionViewAtBeginning()
        verify(!selectedRowInView(home))
        // A key of its own comes in selected, below the long list.
        addSpy.clear()
        App.add("vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@127.0.0.1:4436"
                + "?type=tcp&security=none#Added")
        tryCompare(addSpy, "count", 1)
        verify(addSpy.signalArguments[0][1], "added")
        tryVerify(() => selectedRowInView(home))
        let added = ""
        for (let i = 0; i < Home.rows.rowCount(); ++i) {
            const at = Home.rows.index(i, 0)
            if (Home.rows.data(at, HomeRowsModel.SelectedRole))
                added = Home.rows.data(at, HomeRowsModel.SubIdRole)
        }
        verify(added !== "collapsed001")
        Home.removeSubscription(added)
        tryVerify(() => !Home.rows.hasSubscription(added))
        restoreStore()
    }

    // At any width the rows keep to a column of at most 720 px, centred, and the list's scroll
    // bar (at its widest, under a mouse) lies beside it, clear of every header's buttons.
    function test_columnIsCappedAndClearOfTheScrollBar_data() {
        return [{ tag: "narrow", width: 360 }, { tag: "default", width: 420 },
                { tag: "wide", width: 1400 }]
    }
    function test_columnIsCappedAndClearOfTheScrollBar(data) {
        const home = createTemporaryObject(homeComponent, testCase)
        home.width = data.width
        home.list.forceLayout()
        verify(home.scrollBar.interactive)
        compare(home.scrollBar.width, 16)
        const barLeft = home.scrollBar.mapToItem(home, 0, 0).x
        const header = home.list.itemAtIndex(0)
        compare(header.objectName, "subscriptionHeader")
        const menuButton = findChild(header, "menuButton")
        const menuRight = menuButton.mapToItem(home, menuButton.width, 0).x
        verify(menuRight <= barLeft, menuRight + " <= " + barLeft)
        compare(header.width, Math.min(data.width - 32, 720))
        const left = header.mapToItem(home, 0, 0).x
        fuzzyCompare(left, data.width - left - header.width, 1)
    }
}
