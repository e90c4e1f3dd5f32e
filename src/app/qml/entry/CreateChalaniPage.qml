import QtQuick
import DartaChalani

// Entering a new outgoing letter.
RecordEntryForm {
    kind: Register.Chalani
}
