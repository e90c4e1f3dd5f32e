import QtQuick
import DartaChalani

PlaceholderPage {
    title: "Uploaded Files"
}
