import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The attachment viewer: the image area lies wholly below the top bar, and
// an image on a share is offered to open, never loaded by the page itself.
Item {
    id: root
    width: 800
    height: 1000

    Component {
        id: viewerComponent
        AttachmentViewerPage { anchors.fill: parent }
    }

    TestCase {
        name: "AttachmentViewer"
        when: windowShown

        function walk(item, visit) {
            visit(item)
            for (let i = 0; i < item.children.length; ++i) walk(item.children[i], visit)
        }
        function findNamed(item, name) {
            let found = null
            walk(item, (it) => { if (!found && it.objectName === name) found = it })
            return found
        }
        function shownButton(item, name) {
            let found = null
            walk(item, (it) => {
                if (!found && it instanceof Button && it.Accessible.name === name && it.visible) {
                    let shown = true
                    for (let p = it; p; p = p.parent) if (!p.visible) shown = false
                    if (shown) found = it
                }
            })
            return found
        }

        function test_imageBelowTopBar() {
            const page = createTemporaryObject(viewerComponent, root,
                                               { reference: "http://127.0.0.1:9/scan.png" })
            waitForRendering(page)
            const bar = findNamed(page, "viewerTopBar")
            const image = findNamed(page, "attachmentImage")
            verify(bar && image)
            verify(image.visible)
            const barBottom = bar.mapToItem(page, 0, bar.height).y
            const top = image.mapToItem(page, 0, 0).y
            verify(top >= barBottom, "image top " + top + " under the bar ending at " + barBottom)
            compare(image.mapToItem(page, 0, image.height).y, page.height)
        }

        function test_shareImageOffersOpenOnly_data() {
            return [
                { tag: "windows share", reference: "\\\\host\\share\\scan.png" },
                { tag: "share", reference: "//host/share/scan.png" },
                { tag: "long share", reference: "\\\\?\\UNC\\host\\share\\scan.png" },
                { tag: "file uri with host", reference: "file://host/share/scan.png" },
            ]
        }
        function test_shareImageOffersOpenOnly(row) {
            const page = createTemporaryObject(viewerComponent, root, { reference: row.reference })
            waitForRendering(page)
            const image = findNamed(page, "attachmentImage")
            compare(image.source.toString(), "")
            verify(!findNamed(page, "attachmentImageArea").visible)
            verify(shownButton(page, "फाइल खोल्नुहोस्") !== null)
        }
    }
}
