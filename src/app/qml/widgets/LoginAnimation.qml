import QtQuick
import Qt.labs.lottieqt
import DartaChalani

// The login animation from "assets/lotie animation/login.lottie", scaled to
// the item's height and looped. A missing or broken package leaves the space
// empty (LottiePackage logs why).
Item {
    id: root
    implicitHeight: 240
    implicitWidth: 320

    LottiePackage {
        id: lottiePackage
        path: ":/assets/lotie animation/login.lottie"
    }

    Loader {
        anchors.fill: parent
        // A url has toString(); qmllint 6.4 does not know it.
        active: lottiePackage.animationUrl.toString() !== "" // qmllint disable type
        sourceComponent: Item {
            LottieAnimation {
                id: anim
                // Made by the loader in a context of its own, where this file's ids
                // resolve at run time; qmllint 6.4 follows them only in bound files,
                // whose components 6.4's loaders refuse.
                source: lottiePackage.animationUrl // qmllint disable unqualified
                loops: LottieAnimation.Infinite
                autoPlay: true
                quality: LottieAnimation.HighQuality
                anchors.centerIn: parent
                transformOrigin: Item.Center
                // The player draws at the animation's own size; scale it to fit.
                scale: width > 0 && height > 0 ? Math.min(parent.width / width, parent.height / height) : 1
                onStatusChanged: if (status === LottieAnimation.Error)
                    console.warn("login animation could not be played")
            }
        }
    }
}
