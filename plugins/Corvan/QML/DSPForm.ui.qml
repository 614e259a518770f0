import QtQuick 2.12

Item {
    id: root
    width: 800
    height: 425
    anchors.centerIn: parent

    property alias analogInGain: analogInGain
    property alias analogInGainMouse: analogInGainMouse
    property alias analogInEq: analogInEq
    property alias analogInEqMouse: analogInEqMouse
    property alias netRxGain: netRxGain
    property alias netRxGainMouse: netRxGainMouse
    property alias usbInGain: usbInGain
    property alias usbInGainMouse: usbInGainMouse
    property alias matrixMixer: matrixMixer
    property alias matrixMixerMouse: matrixMixerMouse
    property alias analogOutEq: analogOutEq
    property alias analogOutEqMouse: analogOutEqMouse
    property alias analogOutGain: analogOutGain
    property alias analogOutGainMouse: analogOutGainMouse
    property alias netTxGain: netTxGain
    property alias netTxGainMouse: netTxGainMouse
    property alias usbOutGain: usbOutGain
    property alias usbOutGainMouse: usbOutGainMouse

    Image {
        id: blockDrawing
        anchors.fill: parent
        anchors.margins: 0
        width: 800
        height: 425
        source: "images/DSP_Block_View_no_Meters.svg"
        sourceSize.width: 800
        sourceSize.height: 425

        Rectangle {
            id: analogInGain
            x: blockDrawing.width * 0.010
            y: blockDrawing.height * 0.124
            width: blockDrawing.width * 0.160
            height: blockDrawing.height * 0.143
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: analogInGainMouse.containsMouse ? 4 : 0

            MouseArea {
                id: analogInGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: analogInEq
            x: blockDrawing.width * 0.252
            y: blockDrawing.height * 0.124
            width: blockDrawing.width * 0.082
            height: blockDrawing.height * 0.145
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: analogInEqMouse.containsMouse ? 4 : 0

            MouseArea {
                id: analogInEqMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: netRxGain
            x: blockDrawing.width * 0.010
            y: blockDrawing.height * 0.338
            width: blockDrawing.width * 0.160
            height: blockDrawing.height * 0.314
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: netRxGainMouse.containsMouse ? 4 : 0

            MouseArea {
                id: netRxGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: usbInGain
            x: blockDrawing.width * 0.010
            y: blockDrawing.height * 0.798
            width: blockDrawing.width * 0.160
            height: blockDrawing.height * 0.082
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: usbInGainMouse.containsMouse ? 4 : 0

            MouseArea {
                id: usbInGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: matrixMixer
            x: blockDrawing.width * 0.428
            y: blockDrawing.height * 0.124
            width: blockDrawing.width * 0.080
            height: blockDrawing.height * 0.750
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: matrixMixerMouse.containsMouse ? 4 : 0

            MouseArea {
                id: matrixMixerMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: analogOutEq
            x: blockDrawing.width * 0.601
            y: blockDrawing.height * 0.124
            width: blockDrawing.width * 0.082
            height: blockDrawing.height * 0.145
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: analogOutEqMouse.containsMouse ? 4 : 0

            MouseArea {
                id: analogOutEqMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: analogOutGain
            x: blockDrawing.width * 0.750
            y: blockDrawing.height * 0.124
            width: blockDrawing.width * 0.240
            height: blockDrawing.height * 0.145
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: analogOutGainMouse.containsMouse ? 4 : 0

            MouseArea {
                id: analogOutGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: netTxGain
            x: blockDrawing.width * 0.828
            y: blockDrawing.height * 0.338
            width: blockDrawing.width * 0.161
            height: blockDrawing.height * 0.327
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: netTxGainMouse.containsMouse ? 4 : 0

            MouseArea {
                id: netTxGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: usbOutGain
            x: blockDrawing.width * 0.830
            y: blockDrawing.height * 0.798
            width: blockDrawing.width * 0.160
            height: blockDrawing.height * 0.082
            color: "#00000000"
            border.color: "#ffff7707"
            border.width: usbOutGainMouse.containsMouse ? 4 : 0

            MouseArea {
                id: usbOutGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

    }
}
