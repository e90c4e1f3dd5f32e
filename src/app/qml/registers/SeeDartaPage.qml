import QtQuick
import DartaChalani

// The Darta register (incoming letters): table or cards, with search.
RegisterView {
    kind: Register.Darta
}
