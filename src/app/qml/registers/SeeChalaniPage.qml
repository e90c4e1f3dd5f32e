import QtQuick
import DartaChalani

// The Chalani register (outgoing letters): table or cards, with search.
RegisterView {
    kind: Register.Chalani
}
