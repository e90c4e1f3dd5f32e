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
        active: lottiePackage.animationUrl.toString() !== ""
        sourceComponent: Item {
            LottieAnimation {
                id: anim
                source: lottiePackage.animationUrl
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
