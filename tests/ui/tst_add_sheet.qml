import QtQuick
import QtTest
import Zelvan.Ui

TestCase {
    id: testCase
    name: "AddSheet"
    width: 420
    height: 780
    when: windowShown
    // A TestCase hides itself; the screens under it must take presses.
    visible: true

    Component {
        id: sheetComponent
        AddSheet {}
    }

    SignalSpy {
        id: addedSpy
        signalName: "added"
    }
    SignalSpy {
        id: finishedSpy
        target: App
        signalName: "addFinished"
    }

    function openSheet(json) {
        const sheet = createTemporaryObject(sheetComponent, testCase)
        sheet.show(json)
        tryCompare(sheet, "opened", true)
        addedSpy.clear()
        addedSpy.target = sheet
        finishedSpy.clear()
        return sheet
    }
    function part(sheet, name) {
        const found = findChild(sheet.contentItem, name)
        verify(found, name)
        return found
    }
    // Types the text and presses "Add", as a user would.
    function submit(sheet, text) {
        part(sheet, "addSheetField").text = text
        mouseClick(part(sheet, "addSheetAdd"))
    }

    function test_failedAddShowsWhatTheControllerSaid_data() {
        return [
            { tag: "empty field", json: false, text: "", error: "Could not add" },
            { tag: "blank lines", json: false, text: "\n  \n", error: "Could not add" },
            { tag: "not a link", json: false, text: "hello there",
              error: "This is not a VPN link" },
            { tag: "broken JSON", json: true, text: "{ \"outbounds\": [",
              error: "Could not read the JSON: an Xray config with \"outbounds\" is needed" }
        ]
    }
    function test_failedAddShowsWhatTheControllerSaid(data) {
        const sheet = openSheet(data.json)
        submit(sheet, data.text)
        tryCompare(sheet, "busy", false)
        const error = part(sheet, "addSheetError")
        tryCompare(error, "text", data.error)
        verify(error.visible)
        compare(error.color, Brand.error)
        // The text stays for correction, and the sheet stays open.
        compare(part(sheet, "addSheetField").text, data.text)
        verify(sheet.opened)
        compare(addedSpy.count, 0)
    }

    // The controller keeps its last message; a later add that raised none must not reuse it.
    function test_anOlderMessageIsNotReused() {
        const sheet = openSheet(false)
        submit(sheet, "hello there")
        tryCompare(part(sheet, "addSheetError"), "text", "This is not a VPN link")
        submit(sheet, "")
        compare(part(sheet, "addSheetError").text, "")  // cleared while the add runs
        tryCompare(part(sheet, "addSheetError"), "text", "Could not add")
    }

    // A message is about the text it was shown for: any change of that text takes it away.
    function test_errorGoesWithTheTextItWasAbout_data() {
        return [
            { tag: "Paste button", change: sheet => mouseClick(part(sheet, "addSheetPaste")) },
            { tag: "menu's Paste", change: sheet => {
                const menu = findChild(sheet.contentItem, "addSheetMenu")
                menu.openAtCursor()
                tryCompare(menu, "opened", true)
                mouseClick(findChild(menu.contentItem, "editPaste"))
            } },
            { tag: "typing", change: sheet => keyClick(Qt.Key_X) }
        ]
    }
    function test_errorGoesWithTheTextItWasAbout(data) {
        const sheet = openSheet(false)
        submit(sheet, "hello there")
        const error = part(sheet, "addSheetError")
        tryCompare(error, "text", "This is not a VPN link")
        TestHooks.setClipboard("vless://abc@127.0.0.1:1#K")
        part(sheet, "addSheetField").forceActiveFocus()
        data.change(sheet)
        compare(error.text, "")
        verify(!error.visible)
    }

    function test_pasteTakesTheClipboardTrimmed_data() {
        return [
            { tag: "blank lines around", clipboard: "\n\n  vless://abc@127.0.0.1:1#K  \n\n",
              field: "vless://abc@127.0.0.1:1#K" },
            { tag: "lines inside kept", clipboard: "\n{\n  \"outbounds\": []\n}\n",
              field: "{\n  \"outbounds\": []\n}" },
            { tag: "empty clipboard", clipboard: "", field: "typed" }
        ]
    }
    function test_pasteTakesTheClipboardTrimmed(data) {
        const sheet = openSheet(false)
        part(sheet, "addSheetField").text = "typed"
        TestHooks.setClipboard(data.clipboard)
        mouseClick(part(sheet, "addSheetPaste"))
        compare(part(sheet, "addSheetField").text, data.field)
    }

    function test_successfulAddClosesTheSheet() {
        const sheet = openSheet(false)
        submit(sheet, "vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@127.0.0.1:4433"
                      + "?type=tcp&security=none#Sheet%20key")
        // Both buttons wait while the add runs, and a second press starts nothing.
        verify(sheet.busy)
        verify(!part(sheet, "addSheetAdd").enabled)
        verify(!part(sheet, "addSheetPaste").enabled)
        sheet.add()
        tryCompare(addedSpy, "count", 1)
        tryCompare(sheet, "visible", false)
        compare(finishedSpy.count, 1)
        compare(finishedSpy.signalArguments[0][1], true)
    }

    // Dismissed while busy: the add runs on, but the sheet reports nothing.
    function test_dismissedWhileBusyReportsNothing() {
        const sheet = openSheet(false)
        submit(sheet, "vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@127.0.0.1:4434"
                      + "?type=tcp&security=none#Dismissed")
        verify(sheet.busy)
        sheet.close()
        tryCompare(finishedSpy, "count", 1)
        compare(finishedSpy.signalArguments[0][1], true)
        wait(0)
        compare(addedSpy.count, 0)
        compare(part(sheet, "addSheetError").text, "")
    }

    function test_modes_data() {
        return [
            { tag: "subscription", json: false, title: "Add subscription",
              hint: "https://... or vless://...", minLines: 4, maxLines: 5 },
            { tag: "json", json: true, title: "Paste JSON", hint: "{ \"outbounds\": [ … ] }",
              minLines: 12, maxLines: 14 }
        ]
    }
    function test_modes(data) {
        const sheet = openSheet(data.json)
        compare(part(sheet, "addSheetTitle").text, data.title)
        const field = part(sheet, "addSheetField")
        compare(field.placeholderText, data.hint)
        compare(field.font.family === App.monoFamily, data.json)
        const frame = part(sheet, "addSheetFrame")
        metrics.font = field.font
        const lines = () => (frame.height - field.topPadding - field.bottomPadding) / metrics.lineSpacing
        // Empty: the least number of lines; long: the most, then it scrolls.
        verify(Math.abs(lines() - data.minLines) < 0.5, lines())
        field.text = "x\n".repeat(40)
        tryVerify(() => Math.abs(lines() - data.maxLines) < 0.5)
    }

    // The field's menu opens by a right click, the menu key or Shift+F10, acts on the field's
    // selection and gives the focus back to the field.
    function test_contextMenu_data() {
        return [
            { tag: "right click", open: sheet => mouseClick(part(sheet, "addSheetField"), 30, 20,
                                                            Qt.RightButton) },
            { tag: "menu key", open: () => keyClick(Qt.Key_Menu) },
            { tag: "Shift+F10", open: () => keyClick(Qt.Key_F10, Qt.ShiftModifier) },
        ]
    }
    function test_contextMenu(data) {
        const sheet = openSheet(false)
        const field = part(sheet, "addSheetField")
        const menu = findChild(sheet.contentItem, "addSheetMenu")
        const item = name => {
            const found = findChild(menu.contentItem, name)
            verify(found, name)
            return found
        }
        const use = name => {
            data.open(sheet)
            tryCompare(menu, "opened", true)
            mouseClick(item(name))
            tryCompare(menu, "visible", false)
            verify(field.activeFocus)
        }
        field.text = "vless://abc"
        field.select(0, 5)
        data.open(sheet)
        tryCompare(menu, "opened", true)
        verify(item("editCut").enabled && item("editCopy").enabled && item("editSelectAll").enabled)
        menu.close()
        tryCompare(menu, "visible", false)

        use("editCopy")
        compare(App.clipboardText(), "vless")
        use("editCut")
        compare(field.text, "://abc")
        TestHooks.setClipboard("vmess")
        field.cursorPosition = 0
        use("editPaste")
        compare(field.text, "vmess://abc")
        use("editSelectAll")
        compare(field.selectedText, "vmess://abc")

        field.text = ""
        data.open(sheet)
        tryCompare(menu, "opened", true)
        verify(!item("editCut").enabled && !item("editCopy").enabled && !item("editSelectAll").enabled)
        menu.close()
    }

    function test_contextMenuSpeaksTheLanguage_data() {
        return [
            { tag: "ru", language: "ru", texts: ["Вырезать", "Копировать", "Вставить", "Выделить всё"] },
            { tag: "en", language: "en", texts: ["Cut", "Copy", "Paste", "Select all"] },
        ]
    }
    function test_contextMenuSpeaksTheLanguage(data) {
        Settings.set("language", data.language)
        tryCompare(App, "en", data.language === "en")
        const sheet = openSheet(false)
        const menu = findChild(sheet.contentItem, "addSheetMenu")
        const texts = ["editCut", "editCopy", "editPaste", "editSelectAll"]
                      .map(name => findChild(menu.contentItem, name).text)
        Settings.set("language", "en")
        compare(texts, data.texts)
    }

    // Tab leaves the field for the buttons, in the order drawn, and types nothing.
    function test_tabMovesToTheButtons() {
        const sheet = openSheet(false)
        const field = part(sheet, "addSheetField")
        field.text = "vless://abc"
        tryVerify(() => field.activeFocus)
        const walked = []
        for (let i = 0; i < 4; ++i) {
            keyClick(Qt.Key_Tab)
            walked.push(sheet.contentItem.Window.activeFocusItem.objectName)
        }
        compare(walked, ["addSheetQrClipboard", "addSheetQrFile", "addSheetPaste", "addSheetAdd"])
        compare(field.text, "vless://abc")
    }

    FontMetrics {
        id: metrics
    }
}
