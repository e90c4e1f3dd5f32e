import QtQuick
import DartaChalani

// Choosing the Darta record to correct.
UpdateChooser {
    kind: Register.Darta
    editorUrl: Qt.resolvedUrl("DartaRecordEditorPage.qml")
}
