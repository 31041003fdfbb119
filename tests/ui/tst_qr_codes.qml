import QtQuick
import QtQuick.Controls
import QtTest
import Zelvan.Ui

// QR codes both ways: a server's link shown as a code reads back as the same link, and a code on
// the clipboard or in a file is added through the add sheet.
TestCase {
    id: testCase
    name: "QrCodes"
    width: 420
    height: 900
    when: windowShown
    visible: true

    Component {
        id: detailsComponent
        ServerDetailsScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    Component {
        id: sheetHost
        Item {
            property alias sheet: sheet
            width: testCase.width
            height: testCase.height
            AddSheet {
                id: sheet
            }
        }
    }
    SignalSpy {
        id: added
        signalName: "added"
    }

    function openSheet() {
        const host = createTemporaryObject(sheetHost, testCase)
        added.clear()
        added.target = host.sheet
        host.sheet.show(false)
        tryCompare(host.sheet, "opened", true)
        return host.sheet
    }

    function test_aServersCodeReadsBackAsItsLink() {
        const screen = createTemporaryObject(detailsComponent, testCase,
                                             { subscriptionId: "collapsed001", index: 0 })
        const link = screen.details.link
        verify(link.startsWith("ss://"), link)
        const code = findChild(screen, "linkQr")
        verify(code.valid)
        tryVerify(() => code.visible && code.width >= 200)
        const file = TestHooks.tempFile("server-qr.png")
        let saved = false
        verify(code.grabToImage(result => saved = result.saveToFile(file.toString().replace("file://", ""))))
        tryVerify(() => saved)
        compare(App.qrFromFile(file), { text: link })
    }

    function test_noLinkNoCode() {
        // The code shows the link and nothing else: without one (a server that went away, a
        // locked or JSON server) there is none.
        const screen = createTemporaryObject(detailsComponent, testCase,
                                             { subscriptionId: "collapsed001", index: 0 })
        verify(findChild(screen, "linkQr").valid)
        screen.index = 99
        compare(screen.details.link, "")
        verify(!findChild(screen, "linkQr").valid)
    }

    function test_aCodeOnTheClipboardIsAdded() {
        const link = "vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@127.0.0.1:4436"
                     + "?type=tcp&security=none#From%20a%20QR%20code"
        TestHooks.setClipboardQrImage(link)
        const sheet = openSheet()
        mouseClick(findChild(sheet.contentItem, "addSheetQrClipboard"))
        compare(sheet.text, link)
        tryCompare(added, "count", 1)
    }

    function test_clipboardWithoutACode_data() {
        return [
            { tag: "text only", image: false, error: "There is no image on the clipboard" },
            { tag: "a picture without a code", image: true,
              error: "There is no QR code in the image" },
        ]
    }
    function test_clipboardWithoutACode(data) {
        if (data.image)
            TestHooks.setClipboardQrImage("")
        else
            TestHooks.setClipboard("just text")
        const sheet = openSheet()
        mouseClick(findChild(sheet.contentItem, "addSheetQrClipboard"))
        compare(sheet.error, data.error)
        compare(sheet.text, "")
        verify(!sheet.busy)
    }

    function test_aFileThatIsNoImage() {
        compare(App.qrFromFile(TestHooks.tempFile("missing.png")), { error: "Could not open the image" })
    }
}
