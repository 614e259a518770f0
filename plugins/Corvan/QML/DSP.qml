import QtQuick 2.12
import BackEnd 1.0

Item {
    id: page

    DSPForm {
        id: diagram
        width: 800
        height: 425
        anchors.centerIn: parent

        analogInGainMouse.onClicked: backend.onAnalogInGainClicked()
        analogInEqMouse.onClicked: backend.onAnalogInEqClicked()
        netRxGainMouse.onClicked: backend.onNetRxGainClicked()
        usbInGainMouse.onClicked: backend.onUsbInGainClicked()
        matrixMixerMouse.onClicked: backend.onMatrixMixerClicked()
        analogOutEqMouse.onClicked: backend.onAnalogOutEqClicked()
        analogOutGainMouse.onClicked: backend.onAnalogOutGainClicked()
        netTxGainMouse.onClicked: backend.onNetTxGainClicked()
        usbOutGainMouse.onClicked: backend.onUsbOutGainClicked()
    }

    ColorAnimation {
        target: diagram.analogInGain
        property: "color"
    }
    ColorAnimation {
        target: diagram.analogInEq
        property: "color"
    }
    ColorAnimation {
        target: diagram.netRxGain
        property: "color"
    }
    ColorAnimation {
        target: diagram.usbInGain
        property: "color"
    }
    ColorAnimation {
        target: diagram.matrixMixer
        property: "color"
    }
    ColorAnimation {
        target: diagram.analogOutEq
        property: "color"
    }
    ColorAnimation {
        target: diagram.analogOutGain
        property: "color"
    }
    ColorAnimation {
        target: diagram.netTxGain
        property: "color"
    }
    ColorAnimation {
        target: diagram.usbOutGain
        property: "color"
    }
}
