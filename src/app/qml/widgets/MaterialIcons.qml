pragma Singleton
import QtQuick

// The Material icon font, bundled as a resource so every platform has it, and
// the code points of the icons the pages use, by their Material names.
QtObject {
    id: icons
    readonly property FontLoader loader: FontLoader {
        source: "qrc:/assets/fonts/MaterialIcons-Regular.ttf"
        onStatusChanged: if (status === FontLoader.Error)
            console.warn("Material icon font could not be loaded")
    }
    // "Material Icons" once loaded; an empty family shows nothing rather than
    // letters when the font is missing.
    readonly property string family: loader.status === FontLoader.Ready ? loader.name : "Material Icons"
    readonly property bool available: loader.status === FontLoader.Ready

    readonly property var codes: ({
        "dashboard": "\ue871",
        "add_circle_outline": "\ue148",
        "folder_open": "\ue2c8",
        "drive_file_rename_outline": "\ue9a2",
        "send": "\ue163",
        "assignment": "\ue85d",
        "edit_note": "\ue745",
        "cloud_done": "\ue2bf",
        "table_chart": "\ue265",
        "description": "\ue873",
        "person_outline": "\ue7ff",
        "admin_panel_settings": "\uef3d",
        "business": "\ue0af",
        "language": "\ue894",
        "zoom_in": "\ue8ff",
        "calendar_today": "\ue935",
        "search": "\ue8b6",
        "refresh": "\ue5d5",
        "arrow_downward": "\ue5db",
        "arrow_upward": "\ue5d8",
        "logout": "\ue9ba",
        "chevron_right": "\ue5cc",
        "chevron_left": "\ue5cb",
        "person": "\ue7fd",
        "phone": "\ue0cd",
        "lock_outline": "\ue899",
        "visibility": "\ue8f4",
        "visibility_off": "\ue8f5",
        "tag": "\ue9ef",
        "smartphone": "\ue32c",
        "location_city": "\ue7f1",
        "check_circle": "\ue86c",
        "arrow_forward_ios": "\ue5e1",
        "content_paste": "\ue14f",
        "file_download": "\ue2c4",
        "close": "\ue5cd",
        "restart_alt": "\uf053",
        "table_view": "\uf1be",
        "arrow_back": "\ue5c4",
        "error_outline": "\ue001",
        "info_outline": "\ue88f",
        "attach_file": "\ue226",
        "upload_file": "\ue9fc",
        "download": "\uf090",
        "save": "\ue161",
        "print": "\ue8ad",
        "receipt": "\ue8b0",
        "open_in_new": "\ue89e",
        "delete": "\ue872",
        "cloud_upload": "\ue2c3",
        "picture_as_pdf": "\ue415",
        "image": "\ue3f4",
        "insert_drive_file": "\ue24d",
        "event": "\ue878",
        "lock": "\ue897",
        "filter_list": "\ue152",
        "grid_view": "\ue9b0",
        "view_list": "\ue8ef",
        "edit": "\ue3c9",
        "clear": "\ue14c",
        "check": "\ue5ca",
        "warning": "\ue002",
        "home": "\ue88a",
        "arrow_forward": "\ue5c8",
        "expand_more": "\ue5cf",
        "inbox": "\ue156",
        "auto_awesome": "\ue65f",
        "subject": "\ue8d2",
        "comment": "\ue0b9",
        "move_to_inbox": "\ue168",
        "file_upload": "\ue2c6",
        "place": "\ue55f",
        "numbers": "\ueac7",
        "settings": "\ue8b8",
        "keyboard_double_arrow_left": "\ueac3",
        "keyboard_double_arrow_right": "\ueac9",
        "notes": "\ue26c"
    })

    // The glyph for a Material icon name ("" for an unknown name).
    function glyph(name) {
        const c = codes[name]
        return c === undefined ? "" : c
    }
}
