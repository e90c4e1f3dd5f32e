import QtQuick
import DartaChalani

// Choosing the Darta record to correct.
UpdateChooser {
    isChalani: false
    editorUrl: Qt.resolvedUrl("DartaRecordEditorPage.qml")
}
