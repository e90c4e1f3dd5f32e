import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Attachment"
}
