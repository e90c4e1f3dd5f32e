import QtQuick
import QtTest
import DartaChalani

// The register views' layouts: card grid columns by the grid's own width,
// and the table's minimum width from the window's width; the registers'
// tables as typed members, the register colours among them.
TestCase {
    id: testCase
    name: "RegisterLayout"
    width: 1200
    height: 700
    when: windowShown

    RegisterViewController { id: ctl } // no services: nothing is fetched

    Component { id: gridComponent; RegisterCardGrid { controller: ctl; height: 500 } }
    Component { id: tableComponent; RegisterDataTable { controller: ctl; width: 400; height: 400 } }

    Component { id: cardComponent; FormCard {} }
    Component { id: headerComponent; RegisterViewHeader { controller: ctl } }
    Component { id: viewComponent; RegisterViewController {} }

    function test_registerTables() {
        compare(String(Registers.darta.accent), "#172554")
        compare(String(Registers.chalani.accentLight), "#10b981")
        compare(String(Registers.table(Register.Chalani).accent), String(Registers.chalani.accent))
        verify(Registers.chalani.kind === Register.Chalani && Registers.darta.kind === Register.Darta)
        compare(Registers.darta.viewPage, DashPage.DartaRecords) // a typed member, not a map entry
        compare(Registers.chalani.updatePage, DashPage.UpdateChalani)
        // A control's register colour comes from the register's table.
        const card = createTemporaryObject(cardComponent, testCase)
        compare(String(card.accent), String(Registers.darta.accent))
        // The view's texts are its register's table.
        const view = createTemporaryObject(viewComponent, testCase)
        compare(view.texts.numberHeading, Registers.darta.numberHeading)
        view.kind = Register.Chalani
        compare(view.texts.numberHeading, Registers.chalani.numberHeading)
        verify(view.texts.numberHeading !== Registers.darta.numberHeading)
    }

    function findNamed(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // The register view's header at the width it gets in a 1024×600 window at
    // 100% with the side bar open (722), and in a wide one: the search box
    // keeps room to type in (its controls wrap below it when they must),
    // nothing runs past the header, and a cut title shows whole in a tooltip.
    function test_headerKeepsASearchBox_data() {
        return [
            { tag: "1024x600 side bar open", width: 722, wrapped: true },
            { tag: "150% side bar open", width: 590, wrapped: true },
            { tag: "wide", width: 1300, wrapped: false },
        ]
    }
    function test_headerKeepsASearchBox(data) {
        const header = createTemporaryObject(headerComponent, testCase, { width: data.width })
        verify(header)
        header.height = Qt.binding(() => header.implicitHeight)
        waitForRendering(header)
        wait(200)
        const search = findNamed(header, "searchField")
        const controls = findNamed(header, "searchRowControls")
        const row = findNamed(header, "searchRow")
        tryCompare(row, "wrapped", data.wrapped)
        // Once laid out at that width.
        const s = () => search.mapToItem(header, 0, 0)
        const c = () => controls.mapToItem(header, 0, 0)
        if (data.wrapped)
            tryVerify(() => c().y >= s().y + search.height, 2000, "controls below the search box")
        else
            tryVerify(() => Math.abs((c().y + controls.height / 2) - (s().y + search.height / 2)) < 1,
                      2000, "controls beside the search box: " + c().y + "+" + controls.height + " vs " + s().y + "+" + search.height)
        verify(search.width >= 280, "search box " + search.width + " wide")
        verify(s().x >= 0 && s().x + search.width <= header.width)
        verify(c().x >= 0 && c().x + controls.width <= header.width - 18 + 0.5,
               "controls end at " + (c().x + controls.width) + " of " + header.width)
        // Nothing in the title row runs past the header either.
        const print = findNamed(header, "printRegisterButton")
        verify(print.mapToItem(header, 0, 0).x + print.width <= header.width - 18 + 0.5)
        // Typed text stays inside the box.
        search.text = "lalitpur road 2083/84 141"
        verify(search.clip)
        const title = findNamed(header, "viewTitle")
        compare(title.elide, Text.ElideRight)
        if (title.truncated)
            compare(title.toolTipText, title.text)
        else
            compare(title.toolTipText, "")
    }

    function test_gridColumns_data() {
        return [
            { tag: "1001", width: 1001, columns: 3 },
            { tag: "1000", width: 1000, columns: 2 },
            { tag: "651", width: 651, columns: 2 },
            { tag: "650", width: 650, columns: 1 },
            { tag: "320", width: 320, columns: 1 },
        ]
    }
    function test_gridColumns(data) {
        const grid = createTemporaryObject(gridComponent, testCase, { width: data.width })
        verify(grid)
        compare(grid.columns, data.columns)
        // The GridView itself lays out that many cells per row.
        compare(Math.floor(grid.view.width / grid.view.cellWidth + 1e-6), data.columns)
        // Columns and gaps fill the grid's width exactly; cards keep 1.6.
        fuzzyCompare(grid.cardWidth * data.columns + 16 * (data.columns - 1), data.width, 1e-6)
        fuzzyCompare(grid.cardWidth / grid.cardHeight, 1.6, 1e-9)
        compare(grid.view.cellHeight - grid.cardHeight, 16)
    }

    function test_gridFollowsItsOwnWidth() {
        const grid = createTemporaryObject(gridComponent, testCase, { width: 1001 })
        compare(grid.columns, 3)
        grid.width = 700 // the window did not change
        compare(grid.columns, 2)
    }

    function test_tableMinimumWidth() {
        const table = createTemporaryObject(tableComponent, testCase)
        verify(table)
        const windowWidth = table.Window.width
        verify(windowWidth > 0)
        const expected = Math.max(table.naturalWidth, windowWidth - 320, table.width - 2)
        compare(table.tableWidth, expected)
        compare(table.rows.width, expected)
        let sum = 0
        for (let i = 0; i < 8; ++i)
            sum += table.columnWidth(i)
        fuzzyCompare(sum, expected, 1e-6)
        // Narrower than the table: it scrolls sideways instead of squeezing.
        verify(table.width < table.tableWidth)
    }

    function test_tableFillsItsRegion() {
        const table = createTemporaryObject(tableComponent, testCase, { width: 3000 })
        compare(table.tableWidth, 2998) // inside its 1-pixel frame
        compare(table.rows.width, 2998)
    }

    function test_tableWidensWithTheWindow() {
        const table = createTemporaryObject(tableComponent, testCase)
        const w = table.Window.window
        const before = w.width
        w.width = table.naturalWidth + 320 + 200
        tryCompare(table, "tableWidth", w.width - 320)
        w.width = before
    }
}
