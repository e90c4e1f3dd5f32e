import QtQuick
import QtQuick.Controls
import QtTest
import DartaChalani

// The dashboard frame: a language switch changes every frame text at once,
// the zoom dialog drives ZoomController, the search button and the admin-only
// entry, and the home grid's two or three columns.
Item {
    id: root
    width: 1600
    height: 1000

    Component {
        id: dashComponent
        MainDash { anchors.fill: parent }
    }
    Component {
        id: homeComponent
        HomePage { }
    }
    MainDashController { id: headerController }
    Component {
        id: headerComponent
        DashHeader { controller: headerController }
    }

    TestCase {
        name: "MainDash"
        when: windowShown

        function cleanup() {
            if (!LanguageController.isNepali) LanguageController.toggleLanguage()
            ZoomController.resetZoom()
        }

        // The frame makes its side bar, header and pages over several frames.
        function makeDash() {
            const dash = createTemporaryObject(dashComponent, root)
            tryCompare(dash.controller, "pagesMade", true)
            waitForRendering(dash)
            return dash
        }

        // visit() returning false skips the item's children.
        function walk(item, visit) {
            if (visit(item) === false) return
            for (let i = 0; i < item.children.length; ++i) walk(item.children[i], visit)
        }
        // Texts of the frame itself (side bar and header), shown or not.
        function frameTexts(dash) {
            const out = []
            walk(dash, (it) => {
                if (it.objectName === "dashPages") return false
                if (typeof it.text === "string" && it.text !== "") out.push(it.text)
            })
            return out
        }
        function findNamed(item, name) {
            let found = null
            walk(item, (it) => { if (!found && it.objectName === name) found = it })
            return found
        }
        function findText(item, text) {
            let found = null
            walk(item, (it) => { if (!found && it.text === text && it.visible) found = it })
            return found
        }
        function cardsOf(grid) {
            const out = []
            for (let i = 0; i < grid.children.length; ++i)
                if (grid.children[i].title !== undefined) out.push(grid.children[i])
            return out
        }
        function delegateAt(dash, index) {
            let found = null
            walk(findNamed(dash, "navigationList"), (it) => {
                if (!found && it.modelData !== undefined && it.modelData.index === index) found = it
            })
            return found
        }

        function test_languageSwitchesEveryFrameText() {
            const dash = makeDash()
            const nepali = frameTexts(dash)
            for (const t of ["मुख्य कार्यस्थल (Dashboard)", "दर्ता अभिलेख", "प्रयोगकर्ता विवरण",
                             "दर्ता चलानी व्यवस्थापन प्रणाली", "प्रयोगकर्ता"])
                verify(nepali.indexOf(t) >= 0, t)
            verify(nepali.some((t) => t.endsWith("नेपाली")))
            LanguageController.toggleLanguage()
            const english = frameTexts(dash)
            for (const t of ["Main Workspace (Dashboard)", "Darta Records", "User Profile",
                             "Darta Chalani Management System", "User"])
                verify(english.indexOf(t) >= 0, t)
            verify(english.some((t) => t.endsWith("English")))
            // Nothing of the Nepali frame is left (the home page's own texts do not switch).
            for (const t of nepali) {
                if (/[\u0900-\u097F]/.test(t))
                    verify(english.indexOf(t) < 0, "still Nepali: " + t)
            }
            // The date chip switches its digits and names.
            const date = findNamed(dash, "dateChip")
            verify(/^[0-9]{4} [A-Za-z]+ [0-9]{2}, [A-Za-z]+day$/.test(date.label), date.label)
        }

        function test_zoomDialogDrivesZoom() {
            const dash = makeDash()
            const chip = findNamed(dash, "zoomChip")
            compare(chip.label, "70% Zoom")
            mouseClick(chip)
            const dialog = findNamed(dash, "zoomDialog")
            verify(dialog.opened)
            compare(findNamed(dialog, "zoomCurrent").text, "वर्तमान स्केलिङ: 70%")
            mouseClick(findText(dialog, "40%"))
            compare(ZoomController.zoom, 0.4)
            compare(chip.label, "40% Zoom")
            mouseClick(findText(dialog, "रिसेट (Reset 70%)"))
            compare(ZoomController.zoom, 0.7)
            verify(dialog.opened)
            // Dragging the slider to its left end gives 20%.
            const slider = findNamed(dialog, "zoomSlider")
            mouseDrag(slider.handle, slider.handle.width / 2, slider.handle.height / 2, -slider.width, 0)
            compare(ZoomController.zoom, 0.2)
            compare(findNamed(dialog, "zoomCurrent").text, "वर्तमान स्केलिङ: 20%")
            mouseClick(findText(dialog, "100%"))
            compare(ZoomController.zoom, 1.0)
            compare(slider.value, 1.0)
            // Past full size: the preset, and the slider's right end.
            mouseClick(findText(dialog, "150%"))
            compare(ZoomController.zoom, 1.5)
            compare(slider.value, 1.5)
            mouseClick(findText(dialog, "100%"))
            mouseDrag(slider.handle, slider.handle.width / 2, slider.handle.height / 2, slider.width, 0)
            compare(ZoomController.zoom, 1.5)
            mouseClick(findText(dialog, "100%"))
            compare(ZoomController.zoom, 1.0)
            LanguageController.toggleLanguage()
            compare(findNamed(dialog, "zoomCurrent").text, "Current Scaling: 100%")
            mouseClick(findText(dialog, "Close"))
            verify(!dialog.opened)
            compare(ZoomController.zoom, 1.0)
        }

        function test_searchSelectsUploadedFiles() {
            const dash = makeDash()
            const search = findNamed(dash, "searchButton")
            compare(search.ToolTip.text, "खोज्नुहोस्")
            verify(delegateAt(dash, 0).selected)
            mouseClick(search)
            compare(dash.selectedIndex, 7)
            compare(findNamed(dash, "pageTitle").text, "फाइल भण्डार (Uploaded Files)")
            verify(delegateAt(dash, 7).selected)
            verify(!delegateAt(dash, 0).selected)
            // Without an administrative user there is no entry 11.
            compare(delegateAt(dash, 11), null)
            LanguageController.toggleLanguage()
            compare(search.ToolTip.text, "Search")
            compare(findNamed(dash, "refreshButton").ToolTip.text, "Live Refresh")
        }

        function test_collapseAndSelect() {
            const dash = makeDash()
            verify(dash.sideBarCollapsed)
            compare(findNamed(dash, "navigationList").width, 80)
            mouseClick(findNamed(dash, "collapseStrip"))
            verify(!dash.sideBarCollapsed)
            tryCompare(findNamed(dash, "navigationList"), "width", 270)
            mouseClick(delegateAt(dash, 10))
            compare(dash.selectedIndex, 10)
            // The profile page's "CONTINUE TO DASHBOARD" returns to page 0.
            mouseClick(findText(dash, "CONTINUE TO DASHBOARD"))
            compare(dash.selectedIndex, 0)
            compare(findNamed(dash, "pageTitle").text, "मुख्य कार्यस्थल (Dashboard)")
        }

        function test_homeGridColumns_data() {
            // The grid has the page's width less 2 × 28 of margins.
            return [
                { tag: "900", gridWidth: 900, columns: 2 },
                { tag: "901", gridWidth: 901, columns: 3 },
                { tag: "600", gridWidth: 600, columns: 2 },
                { tag: "1500", gridWidth: 1500, columns: 3 },
            ]
        }
        function test_homeGridColumns(data) {
            const home = createTemporaryObject(homeComponent, root, { width: data.gridWidth + 56, height: 900 })
            waitForRendering(home)
            const grid = findNamed(home, "shortcutGrid")
            compare(grid.width, data.gridWidth)
            compare(grid.columns, data.columns)
            const cards = cardsOf(grid)
            compare(cards.length, 10)
            // Card n+columns starts the second row; the cells keep 2.2 : 1.
            compare(cards[data.columns].x, 0)
            verify(cards[data.columns].y > 0)
            compare(cards[data.columns - 1].y, 0)
            fuzzyCompare(cards[0].width / cards[0].height, 2.2, 0.001)
            fuzzyCompare(cards[1].x - cards[0].width, 16, 0.001)
        }

        // The header at the width it gets at 150% with the side bar open
        // (640) and in a wide window: everything stays inside, and the page
        // title keeps room (the date chip shows its icon only when narrow).
        function test_headerFitsItsWidth_data() {
            return [ { tag: "150%, side bar open", width: 640, narrow: true },
                     { tag: "wide", width: 1300, narrow: false } ]
        }
        function test_headerFitsItsWidth(data) {
            const header = createTemporaryObject(headerComponent, root, { width: data.width })
            waitForRendering(header)
            compare(header.narrow, data.narrow)
            const title = findNamed(header, "pageTitle")
            tryVerify(() => title.width >= 120, 2000, "title " + title.width + " wide")
            for (const name of ["languageChip", "zoomChip", "dateChip", "refreshButton"]) {
                const item = findNamed(header, name)
                const p = item.mapToItem(header, 0, 0)
                verify(p.x >= 0 && p.x + item.width <= header.width, name + " ends at " + (p.x + item.width))
            }
            const date = findNamed(header, "dateChip")
            compare(date.compact, data.narrow)
            compare(date.Accessible.name, headerController.todayBsDate)
        }

        function test_homeCardsSelectPages() {
            const picked = []
            const home = createTemporaryObject(homeComponent, root,
                                               { width: 1400, height: 900, selectPage: (i) => picked.push(i) })
            waitForRendering(home)
            const cards = cardsOf(findNamed(home, "shortcutGrid"))
            for (const c of cards)
                c.clicked()
            compare(picked, [DashPage.CreateChalani, DashPage.ChalaniRecords, DashPage.CreateDarta,
                             DashPage.DartaRecords, DashPage.ExcelExport, DashPage.WordModel,
                             DashPage.UpdateChalani, DashPage.UpdateDarta, DashPage.UploadedFiles,
                             DashPage.UploadedFiles])
        }

        // Each page value shows the page it names (the content area keeps
        // its pages in the enum's order).
        function test_everyPageShowsItsPage() {
            const dash = makeDash()
            const kindIs = (r) => (p) => p.controller.kind === r
            const pages = [
                { page: DashPage.Home, is: (p) => p.objectName === "homePage" },
                { page: DashPage.CreateDarta, is: (p) => kindIs(Register.Darta)(p) && typeof p.controller.saveDarta === "function" },
                { page: DashPage.DartaRecords, is: (p) => kindIs(Register.Darta)(p) && p.controller.isTableView !== undefined },
                { page: DashPage.UpdateDarta, is: (p) => kindIs(Register.Darta)(p) && p.editorUrl !== undefined },
                { page: DashPage.CreateChalani, is: (p) => kindIs(Register.Chalani)(p) && typeof p.controller.saveChalani === "function" },
                { page: DashPage.ChalaniRecords, is: (p) => kindIs(Register.Chalani)(p) && p.controller.isTableView !== undefined },
                { page: DashPage.UpdateChalani, is: (p) => kindIs(Register.Chalani)(p) && p.editorUrl !== undefined },
                { page: DashPage.UploadedFiles, is: (p) => findNamed(p, "uploadedFiles") !== null },
                { page: DashPage.ExcelExport, is: (p) => typeof p.controller.exportToExcelCSV === "function" },
                { page: DashPage.WordModel, is: (p) => typeof p.controller.createModel === "function" },
                { page: DashPage.Profile, is: (p) => p.objectName === "profilePage" },
            ]
            compare(pages.length, DashPage.Users)
            for (const entry of pages) {
                dash.selectPage(entry.page)
                compare(dash.controller.contentIndex, entry.page)
                const shown = dash.shownPage()
                verify(shown !== null, "page " + entry.page + " made")
                verify(entry.is(shown), "page " + entry.page + " is the page it names")
            }
            // Without an administrator, the users page shows the overview.
            dash.selectPage(DashPage.Users)
            compare(dash.controller.contentIndex, DashPage.Home)
        }

        // The colours the side bar and the home cards show, taken from the
        // theme and the register tables by name.
        function test_entryAndCardColours() {
            const dash = makeDash()
            const entries = ["#ea3a00", "#3b82f6", "#3b82f6", "#3b82f6", "#10b981", "#10b981",
                             "#10b981", "#00f2fe", "#1d4ed8", "#0369a1", "#9ca3af"]
            for (let i = 0; i < entries.length; ++i)
                compare(String(delegateAt(dash, i).accent), entries[i], "entry " + i)
            const home = createTemporaryObject(homeComponent, root, { width: 1400, height: 900 })
            waitForRendering(home)
            const cards = cardsOf(findNamed(home, "shortcutGrid"))
            const icons = ["#ea3a00", "#7f1d1d", "#ea3a00", "#7f1d1d", "#ea3a00",
                           "#ea3a00", "#7f1d1d", "#3b82f6", "#00f2fe", "#dc2626"]
            compare(cards.length, icons.length)
            for (let i = 0; i < icons.length; ++i)
                compare(String(cards[i].iconColor), icons[i], "card " + i)
        }
    }
}
