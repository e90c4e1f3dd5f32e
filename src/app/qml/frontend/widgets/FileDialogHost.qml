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
        dialog.title = r.title
        dialog.fileMode = r.save ? FileDialog.SaveFile : FileDialog.OpenFile
        dialog.acceptLabel = r.save ? "Save" : "Open"
        dialog.nameFilters = r.filters.length > 0 ? r.filters : []
        dialog.currentFolder = r.folder
        if (r.save && r.fileName.length > 0)
            dialog.selectedFile = r.folder.toString() + "/" + encodeURIComponent(r.fileName)
        dialog.open()
    }
    function finish(file) {
        const id = currentId
        currentId = -1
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

    FileDialog {
        id: dialog
        modality: Qt.ApplicationModal
        onAccepted: host.finish(dialog.selectedFile)
        onRejected: host.finish("")
    }
}
