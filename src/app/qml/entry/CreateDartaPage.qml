import QtQuick
import DartaChalani

// Entering a new incoming letter.
RecordEntryForm {
    kind: Register.Darta
}
