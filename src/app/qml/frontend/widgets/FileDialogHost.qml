import QtQuick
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
        dialog.open()
    }
    function finish(file) {
        const id = currentId
        currentId = -1
        if (dialog) {
            dialog.destroy()
            dialog = null
        }
        if (service)
            service.answer(id, file)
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
        function onRequested(id, save, title, folder, fileName, filters) {
            host.queue.push({ id: id, save: save, title: title, folder: folder,
                              fileName: fileName, filters: filters })
            host.serve()
        }
    }

    property var dialog: null
    Component {
        id: dialogComponent
        FileDialog {
            id: fileDialog
            modality: Qt.ApplicationModal
            onAccepted: host.finish(fileDialog.selectedFile)
            onRejected: host.finish("")
        }
    }
}
