import QtQuick
import DartaChalani

// Choosing the Chalani record to correct.
UpdateChooser {
    kind: Register.Chalani
    editorUrl: Qt.resolvedUrl("ChalaniRecordEditorPage.qml")
}
