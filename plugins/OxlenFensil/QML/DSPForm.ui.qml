import QtQuick 2.12

Item {
    id: root
    width: 800
    height: 440

    property alias btInGain: btInGain
    property alias btInGainMouse: btInGainMouse
    property alias netRxGain: netRxGain
    property alias netRxGainMouse: netRxGainMouse
    property alias usbInGain: usbInGain
    property alias usbInGainMouse: usbInGainMouse
    property alias matrixMixer: matrixMixer
    property alias matrixMixerMouse: matrixMixerMouse
    property alias btOutGain: btOutGain
    property alias btOutGainMouse: btOutGainMouse
    property alias netTxGain: netTxGain
    property alias netTxGainMouse: netTxGainMouse
    property alias usbOutGain: usbOutGain
    property alias usbOutGainMouse: usbOutGainMouse

    Image {
        id: blockDrawing
        anchors.fill: parent
        anchors.margins: 0
        source: "images/OxlenFensil_DSP_Block_View_no_Meters.png"
        fillMode: Image.Stretch
        smooth: true

        Rectangle {
            id: btInGain
            x: blockDrawing.width * 0.0125
            y: blockDrawing.height * 0.0909
            width: blockDrawing.width * 0.2
            height: blockDrawing.height * 0.159
            color: "#00000000"
            radius: 6
            border.width: 4
            border.color: btInGainMouse.containsMouse ? "#ffff7707" : "#00ff7707"

            MouseArea {
                id: btInGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: netRxGain
            x: blockDrawing.width * 0.0125
            y: blockDrawing.height * 0.318
            width: blockDrawing.width * 0.2
            height: blockDrawing.height * 0.318
            color: "#00000000"
            radius: 6
            border.width: 4
            border.color: netRxGainMouse.containsMouse ? "#ffff7707" : "#00ff7707"

            MouseArea {
                id: netRxGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: usbInGain
            x: blockDrawing.width * 0.0125
            y: blockDrawing.height * 0.7045
            width: blockDrawing.width * 0.2
            height: blockDrawing.height * 0.159
            color: "#00000000"
            radius: 6
            border.width: 4
            border.color: usbInGainMouse.containsMouse ? "#ffff7707" : "#00ff7707"

            MouseArea {
                id: usbInGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: matrixMixer
            x: blockDrawing.width * 0.4125
            y: blockDrawing.height * 0.0909
            width: blockDrawing.width * 0.1
            height: blockDrawing.height * 0.818
            color: "#00000000"
            radius: 6
            border.width: 4
            border.color: matrixMixerMouse.containsMouse ? "#ffff7707" : "#00ff7707"

            MouseArea {
                id: matrixMixerMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: btOutGain
            x: blockDrawing.width * 0.7875
            y: blockDrawing.height * 0.0909
            width: blockDrawing.width * 0.2
            height: blockDrawing.height * 0.159
            color: "#00000000"
            radius: 6
            border.width: 4
            border.color: btOutGainMouse.containsMouse ? "#ffff7707" : "#00ff7707"

            MouseArea {
                id: btOutGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: netTxGain
            x: blockDrawing.width * 0.7875
            y: blockDrawing.height * 0.318
            width: blockDrawing.width * 0.2
            height: blockDrawing.height * 0.318
            color: "#00000000"
            radius: 6
            border.width: 4
            border.color: netTxGainMouse.containsMouse ? "#ffff7707" : "#00ff7707"

            MouseArea {
                id: netTxGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }

        Rectangle {
            id: usbOutGain
            x: blockDrawing.width * 0.7875
            y: blockDrawing.height * 0.7045
            width: blockDrawing.width * 0.2
            height: blockDrawing.height * 0.159
            color: "#00000000"
            radius: 6
            border.width: 4
            border.color: usbOutGainMouse.containsMouse ? "#ffff7707" : "#00ff7707"

            MouseArea {
                id: usbOutGainMouse
                anchors.fill: parent
                hoverEnabled: true
            }
        }
    }
}
