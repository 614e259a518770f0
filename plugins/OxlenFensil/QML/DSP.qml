import QtQuick 2.12
import OxlenFensilBackEnd 1.0

Item {
    id: page

    DSPForm {
        id: diagram
        anchors.centerIn: parent

        btInGainMouse.onClicked: oxlenfensil_backend.onBtInGainClicked()
        netRxGainMouse.onClicked: oxlenfensil_backend.onNetRxGainClicked()
        usbInGainMouse.onClicked: oxlenfensil_backend.onUsbInGainClicked()
        matrixMixerMouse.onClicked: oxlenfensil_backend.onMatrixMixerClicked()
        btOutGainMouse.onClicked: oxlenfensil_backend.onBtOutGainClicked()
        netTxGainMouse.onClicked: oxlenfensil_backend.onNetTxGainClicked()
        usbOutGainMouse.onClicked: oxlenfensil_backend.onUsbOutGainClicked()

        Behavior on btInGain.border.color {
            ColorAnimation { duration: 150 }
        }
        Behavior on netRxGain.border.color {
            ColorAnimation { duration: 150 }
        }
        Behavior on usbInGain.border.color {
            ColorAnimation { duration: 150 }
        }
        Behavior on matrixMixer.border.color {
            ColorAnimation { duration: 150 }
        }
        Behavior on btOutGain.border.color {
            ColorAnimation { duration: 150 }
        }
        Behavior on netTxGain.border.color {
            ColorAnimation { duration: 150 }
        }
        Behavior on usbOutGain.border.color {
            ColorAnimation { duration: 150 }
        }
    }
}
