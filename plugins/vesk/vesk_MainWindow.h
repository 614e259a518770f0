/*
 * Declares the window in which one audio device is configured. Bytes from the device come in
 * through recvVelmarAsciiMsg, which takes the sender's name with them, and user actions come in
 * through the on_ slots. Those slots follow the on_object_signal pattern that Qt's
 * connectSlotsByName matches at run time, so a widget renamed without its slot loses such a
 * connection with no compile error.
 */
#pragma once

#include "SerialPanelWindow.h"

#include <QList>
#include <QStringList>
#include <QTimer>

class OverlayFactoryFilter;
class SerialLink;
class TavroPlugin;
class VelmarSamplePlugin;
class VmDial;
namespace Ui {
class vesk_MainWindow;
}

// The Vesk USB audio interface, reached over a COM port or relayed by a gateway panel.
class vesk_MainWindow : public SerialPanelWindow
{
    Q_OBJECT
public:
    explicit vesk_MainWindow(VelmarSamplePlugin *plugin);
    ~vesk_MainWindow() override;

    SerialLink *link() const override { return m_link; }
    TavroPlugin *panelPlugin() const override { return m_plugin; }
    // channel indexes m_pvTimer directly, so it must be 0, 1 or 2; a caller has to keep to that
    // range.
    QTimer *pvTimer(int channel) const { return m_pvTimer[channel]; }

public slots:
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) override;
    void handlePelkoConnection();
    void handle_pv0_timer();
    void handle_pv1_timer();
    void handle_pv2_timer();
    void helper_id(bool on);
    void helper_playback_mute(bool on);
    void helper_record_mute(bool on);
    void helper_call_state(bool on);

    void on_connect_pushButton_clicked();
    void on_firmware_update_pushButton_clicked();
    void on_control_mode_comboBox_currentIndexChanged(int index);
    void on_audio_mode_comboBox_currentIndexChanged(int index);
    void on_apply_name_pushButton_clicked();
    void on_playback_mute_pushButton_clicked();
    void on_record_mute_pushButton_clicked();
    void on_playback_vol_vmdial_parametersChanged();
    void on_playback_ch1_vol_vmdial_parametersChanged();
    void on_playback_ch2_vol_vmdial_parametersChanged();
    void on_id_pushButton_clicked();
    void on_factory_reset_pushButton_clicked();
    void on_reboot_pushButton_clicked();
    void on_com_port_comboBox_currentIndexChanged(int) { }
    void on_friendly_name_lineEdit_editingFinished() { }
    void on_record_vol_vmdial_parametersChanged() { }
    void handleDevPluginDestroyed(QObject *) { }

private:
    void showConnected();
    void setAudioMode(int mode);
    void setDial(VmDial *dial, double value);
    void sendVolume(int channel);
    QString deviceName() const;

    // Held as a pointer to a type that is merely declared above, so users of this header do not
    // need the header generated from the form.
    Ui::vesk_MainWindow *ui;
    TavroPlugin *m_plugin;
    SerialLink *m_link;
    QStringList m_portNames;
    QTimer *m_pvTimer[3];
    QList<OverlayFactoryFilter *> m_overlays;
};
