import QtQuick
import DartaChalani

// A modal dialog drawn inside the zoom wrapper, so it scales with the rest of
// the window: a dimmed backdrop that eats clicks, the content card centred.
// Escape, and a click outside when `closeOnOutsideClick`, close it.
// While open it holds the keyboard: Tab cycles through its own controls,
// nothing behind it can take focus, `defaultButton` has focus on opening and
// Enter presses the focused button (else the default one). In a question that
// can destroy something, make the safe answer the default. A dialog without a
// default button (the date picker) keeps the focus itself for its own keys.
Item {
    id: dialog
    default property alias content: card.data
    property bool opened: false
    property bool closeOnOutsideClick: true
    property bool closeOnEscape: true
    property real radius: 20
    property real cardWidth: 420
    property real cardHeight: card.childrenRect.height
    property string title: ""
    property Item defaultButton: null
    signal closed()

    visible: opened
    z: 1000
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    // Where the keyboard was before opening: it goes back there on closing.
    property Item _focusBefore: null

    function open() {
        if (AppShell.modalHost && parent !== AppShell.modalHost)
            parent = AppShell.modalHost
        if (!opened)
            _focusBefore = Window.activeFocusItem
        opened = true
        if (defaultButton)
            defaultButton.forceActiveFocus(Qt.PopupFocusReason)
        else
            forceActiveFocus(Qt.PopupFocusReason)
    }
    function close() {
        if (!opened)
            return
        opened = false
        const before = _focusBefore
        _focusBefore = null
        if (before && before.visible && before.enabled)
            before.forceActiveFocus(Qt.PopupFocusReason)
        closed()
    }

    ModalFocusTrap {
        active: dialog.opened
        scope: dialog
        fallback: dialog.defaultButton ? dialog.defaultButton : dialog
    }

    anchors.fill: parent
    Keys.onEscapePressed: if (closeOnEscape) dialog.close()
    // Reached when the focused control leaves Enter alone (buttons do).
    function _pressOnEnter(event) {
        const focused = Window.activeFocusItem
        const isButton = (item) => item && item !== dialog && typeof item.toggle === "function"
                                   && typeof item.clicked === "function"
        const target = isButton(focused) ? focused : defaultButton
        if (target && target.enabled) {
            if (target.checkable)
                target.toggle()
            target.clicked()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }
    Keys.onReturnPressed: (event) => _pressOnEnter(event)
    Keys.onEnterPressed: (event) => _pressOnEnter(event)

    Rectangle {
        anchors.fill: parent
        color: WidgetThemes.palette.blackA50
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
            onClicked: if (dialog.closeOnOutsideClick) dialog.close()
        }
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(dialog.cardWidth, dialog.width - 32)
        height: dialog.cardHeight
        radius: dialog.radius
        color: WidgetThemes.palette.white
        MouseArea { anchors.fill: parent } // clicks on the card stay in the card
    }
}
