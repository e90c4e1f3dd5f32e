pragma Singleton
import QtQuick
import DartaChalani

// Glyphs of the Material icon font used by the record forms, by their
// Material names. `glyph(name)` gives the character to draw.
QtObject {
    readonly property string family: MaterialIcons.family
    readonly property var codes: ({
        "subject": "\ue8d2",
        "business": "\ue0af",
        "description": "\ue873",
        "person": "\ue7fd",
        "calendar_today": "\ue935",
        "attach_file": "\ue226",
        "comment": "\ue0b9",
        "lock": "\ue897",
        "move_to_inbox": "\ue168",
        "send": "\ue163",
        "folder_open": "\ue2c8",
        "file_upload": "\ue2c6",
        "check_circle": "\ue86c",
        "check": "\ue5ca",
        "place": "\ue55f",
        "drive_file_rename_outline": "\ue9a2",
        "edit_note": "\ue745",
        "refresh": "\ue5d5",
        "tag": "\ue9ef",
        "numbers": "\ueac7",
        "settings": "\ue8b8",
        "arrow_back": "\ue5c4",
        "chevron_left": "\ue5cb",
        "chevron_right": "\ue5cc",
        "keyboard_double_arrow_left": "\ueac3",
        "keyboard_double_arrow_right": "\ueac9",
        "save": "\ue161",
        "close": "\ue5cd",
        "event": "\ue878",
        "notes": "\ue26c"
    })
    function glyph(name) {
        return codes[name] || ""
    }
}
