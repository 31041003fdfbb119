import QtQuick
import QtTest
import Zelvan.Ui

// The start-up error page: the program's own sentence, and the system's words only as a
// secondary line when there are any.
TestCase {
    id: testCase
    name: "ErrorPage"
    width: 420
    height: 780
    when: windowShown
    visible: true

    Component {
        id: pageComponent
        ErrorPage {
            width: testCase.width
            height: testCase.height
        }
    }

    function test_detailIsASecondaryLine_data() {
        return [
            { tag: "with the system's words", detail: "cannot read /data/zelvan/settings: Is a directory" },
            { tag: "without", detail: "" },
        ]
    }
    function test_detailIsASecondaryLine(data) {
        const page = createTemporaryObject(pageComponent, testCase,
                                           { reason: "Zelvan could not read or save its data on disk.",
                                             detail: data.detail })
        const reason = findChild(page, "errorReason")
        const detail = findChild(page, "errorDetail")
        compare(reason.text, "Zelvan could not read or save its data on disk.")
        compare(detail.visible, data.detail !== "")
        if (data.detail !== "") {
            verify(detail.font.pixelSize < reason.font.pixelSize)
            verify(detail.mapToItem(page, 0, 0).y > reason.mapToItem(page, 0, 0).y)
            // A long path breaks anywhere rather than running off the page.
            verify(detail.width <= page.width)
        }
    }
}
