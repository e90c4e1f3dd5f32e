import QtQuick
import DartaChalani

// Entering a new incoming letter.
RecordEntryForm {
    isChalani: false
}
