pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import DartaChalani

// Shows the file dialogs that AppServices.fileDialogs asks for, one at a
// time, and answers each request with the chosen file (or nothing when
// cancelled). On a desktop with a platform theme the dialog is the system's
// own; otherwise Qt draws its own dialog in the window's overlay, which
// Main.qml scales with the zoom.
Item {
    id: host
    property var service: AppServices.fileDialogs
    property var queue: []
    property int currentId: -1

    function serve() {
        if (currentId >= 0 || queue.length === 0)
            return
        const r = queue.shift()
        currentId = r.id
        currentFilters = r.filters
        // A dialog per request: one that names no folder starts where the
        // system would, not where the last dialog was left.
        const props = {
            title: r.title,
            fileMode: r.save ? FileDialog.SaveFile : FileDialog.OpenFile,
            acceptLabel: r.save ? "Save" : "Open",
            nameFilters: r.filters.length > 0 ? r.filters : []
        }
        const folder = r.folder.toString()
        if (folder !== "")
            props.currentFolder = r.folder
        if (r.save && r.fileName.length > 0 && folder !== "")
            props.selectedFile = folder + "/" + encodeURIComponent(r.fileName)
        dialog = dialogComponent.createObject(host, props)
        if (r.filterIndex > 0)
            dialog.selectedNameFilter.index = r.filterIndex
        dialog.open()
        Qt.callLater(host.armNameField)
    }
    // Qt's own dialog (drawn in the window) takes a typed name only from its
    // accept button: Enter in the name field presses that button too.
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
    function armNameField() {
        const overlay = host.Window.window ? host.Window.window.Overlay.overlay : null
        const field = findNamed(overlay, "fileNameTextField")
        if (!field || field === host.armedField)
            return
        const box = field.parent ? Array.from(field.parent.children).find(
                                       c => typeof c.standardButton === "function") : null
        if (!box)
            return
        field.accepted.connect(function() {
            const accept = box.standardButton(Dialog.Open) || box.standardButton(Dialog.Save)
            if (accept && accept.enabled)
                accept.clicked()
        })
        // A filter chosen in the list shows its extension in the name (the
        // service saves it so, whatever the field passes on).
        const filters = Array.from(field.parent.children).find(
                          c => c.activated !== undefined && c.currentIndex !== undefined)
        if (filters) {
            filters.Accessible.name = host.filterLabel
            filters.activated.connect(function(index) {
                if (host.service && typeof host.service.nameForFilter === "function")
                    field.text = host.service.nameForFilter(field.text, host.currentFilters, index)
            })
        }
        field.Accessible.name = host.nameFieldLabel
        host.armedField = field
    }
    property var armedField: null
    property var currentFilters: []
    // Qt's dialog leaves its name field and filter list unnamed for screen readers.
    readonly property string nameFieldLabel: "फाइलको नाम (File name)"
    readonly property string filterLabel: "फाइलको प्रकार (File type)"
    function finish(file, filterIndex) {
        const id = currentId
        currentId = -1
        if (dialog) {
            dialog.destroy()
            dialog = null
        }
        if (service)
            service.answer(id, file, filterIndex === undefined ? -1 : filterIndex)
        serve()
    }

    // Only the Qt Quick implementation takes a host; a test's double answers itself.
    function attach() {
        if (service && typeof service.attachHost === "function")
            service.attachHost(host)
    }
    onServiceChanged: attach()
    Component.onCompleted: attach()

    Connections {
        target: host.service
        ignoreUnknownSignals: true
        function onRequested(id, save, title, folder, fileName, filters, filterIndex) {
            host.queue.push({ id: id, save: save, title: title, folder: folder,
                              fileName: fileName, filters: filters, filterIndex: filterIndex })
            host.serve()
        }
    }

    property var dialog: null
    Component {
        id: dialogComponent
        FileDialog {
            id: fileDialog
            modality: Qt.ApplicationModal
            onAccepted: host.finish(fileDialog.selectedFile, fileDialog.selectedNameFilter.index)
            onRejected: host.finish("")
        }
    }
}
