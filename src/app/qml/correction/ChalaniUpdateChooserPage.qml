import QtQuick
import DartaChalani

// Choosing the Chalani record to correct.
UpdateChooser {
    isChalani: true
    editorUrl: Qt.resolvedUrl("ChalaniRecordEditorPage.qml")
}
