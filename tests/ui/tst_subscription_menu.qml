import QtQuick
import QtTest
import Zelvan.Ui

// A subscription's menu and delete dialog belong to the home screen: a refresh that finishes
// while one is open updates the list in place, so the menu stays open, over the same rows,
// at the same scroll position.
TestCase {
    id: testCase
    name: "SubscriptionMenu"
    width: 420
    height: 780
    when: windowShown

    Component {
        id: homeComponent
        HomeScreen {
            width: testCase.width
            // Short enough that the list scrolls.
            height: 400
        }
    }

    function cleanup() {
        // Back to the runner's store: "Folded" collapsed with Oslo and Riga.
        TestHooks.setServers("/a", ["Oslo", "Riga"])
        Home.refresh("collapsed001")
        tryVerify(() => !Home.busy, 5000)
        if (!Home.rows.data(Home.rows.index(0, 0), HomeRowsModel.CollapsedRole))
            Home.toggleCollapsed("collapsed001")
    }

    function headerItem(home, name) {
        const list = home.list
        for (let i = 0; i < list.count; ++i) {
            const entry = list.itemAtIndex(i)
            if (entry && entry.objectName === "subscriptionHeader" && entry.row.name === name)
                return entry
        }
        return null
    }
    function serverCount(name) {
        let count = 0
        for (let i = 0; i < Home.rows.rowCount(); ++i) {
            const at = Home.rows.index(i, 0)
            if (Home.rows.data(at, HomeRowsModel.KindRole) === "server"
                    && Home.rows.data(at, HomeRowsModel.SubIdRole) === "collapsed001")
                ++count
        }
        return count
    }

    // Expands "Folded", scrolls "Nothing yet" to the top and opens its menu.
    function openMenuScrolled() {
        const home = createTemporaryObject(homeComponent, testCase)
        const collapsedCount = home.list.count
        Home.toggleCollapsed("collapsed001")
        tryCompare(home.list, "count", collapsedCount + 2)
        let at = 0
        while (Home.rows.data(Home.rows.index(at, 0), HomeRowsModel.SubIdRole) !== "empty0000001")
            ++at
        home.list.positionViewAtIndex(at, ListView.Beginning)
        home.list.forceLayout()
        verify(home.list.contentY > home.list.originY, "the list is scrolled")
        const header = headerItem(home, "Nothing yet")
        verify(header, "the header is drawn")
        findChild(header, "menuButton").clicked()  // TestCase is not visible: no mouse here
        tryCompare(home.subscriptionMenu, "opened", true)
        compare(home.menuTarget.subId, "empty0000001")
        return home
    }

    // A refresh of "Folded" that brings a third server, above the rows in view.
    function refreshWithAThirdServer(home) {
        const contentY = home.list.contentY
        let resets = 0
        const counter = () => ++resets
        Home.rows.modelReset.connect(counter)
        TestHooks.setServers("/a", ["Oslo", "Riga", "Tallinn"])
        Home.refresh("collapsed001")
        tryVerify(() => serverCount("collapsed001") === 3 && !Home.busy, 5000)
        Home.rows.modelReset.disconnect(counter)
        compare(resets, 0)
        compare(home.list.contentY, contentY)
    }

    function test_menuStaysOpenThroughARefresh() {
        const home = openMenuScrolled()
        refreshWithAThirdServer(home)
        verify(home.subscriptionMenu.opened)
        compare(home.menuTarget.subId, "empty0000001")
        home.subscriptionMenu.close()
    }

    function test_deleteDialogStaysOpenThroughARefresh() {
        const home = openMenuScrolled()
        const subscriptions = Home.subscriptionCount
        home.subscriptionMenu.itemAt(2).triggered()  // "Delete subscription"
        tryCompare(home.deleteDialog, "opened", true)
        refreshWithAThirdServer(home)
        verify(home.deleteDialog.opened)
        home.deleteDialog.reject()
        tryCompare(home.deleteDialog, "visible", false)
        compare(Home.subscriptionCount, subscriptions)
    }
}
