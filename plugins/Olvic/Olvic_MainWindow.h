/*
 * Connects a Qt panel to one audio device that is driven by byte messages, with a single
 * Olvic::DataModel held by the window as the shared state. Widget slots take the user's edits, the
 * send methods address the device by input, output, pair or knob, and recvVelmarAsciiMsg takes the
 * bytes that come back. Eight outputs share one pattern: a mute check box, a volume slider and a
 * timer slot of their own. The twenty mixer knobs all funnel into sendMixBus.
 */
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QVector>

#include "OlvicProtocol.h"

// Forward declarations are enough because these types appear below only as pointers. Code that
// calls into them must include the full headers.
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTimer;
class VelmarSamplePlugin;
class VmDspKnob;
class VmLED;

namespace PanelKit {
class LevelPoll;
}
namespace Olvic {
class DerivedStateMachine;
}
namespace Ui {
class Olvic_MainWindow;
}

// The HDMI audio embedder: HDMI setup, input sensitivity, output levels, four mixer buses,
// Dante channel status and level LEDs.
class Olvic_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit Olvic_MainWindow(VelmarSamplePlugin *plugin);
    // Ui::Olvic_MainWindow is an incomplete type here, so the destructor body belongs in a source
    // file that includes the generated ui header.
    ~Olvic_MainWindow() override;

    // Reached from the plug-in for its own device, before the engine sees the reply.
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    bool checkSnapshotInfo(const QByteArray &bytes);
    // The result comes back through the caller's array, as there is no return value to report
    // failure.
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray bytes);
    void applyPresetValue(QString key, QString value);

    void updateRoutingView();
    void updateSourceCombos();
    void updateLockIcons();
    void applyLockStates();
    void initControls();
    void setTxSignalLed(int index, quint8 level);
    void setRxSignalLed(int index, quint8 level);
    void startQueryStateMachine();

    // The send methods are told which control to handle but not its new value, so that value has
    // to be current in the window's state before the call.
    void sendAnalogInPad(int input);
    void sendAnalogOutMute(int output);
    void sendAnalogOutVolume(int output);
    void sendHdmiOutMute(int channel);
    void sendHdmiOutVolume(int channel);
    void sendDanteOutMute(int output);
    void sendDanteOutVolume(int output);
    // Counts output pairs, not single outputs: 1-2 and 3-4 have one check box each.
    void sendDanteOutMonoMix(int pair);
    // Takes a flat knob number from 1 to 20, not a bus number.
    void sendMixBus(int knob);

    // Read-only view of the live model. The reference is valid only while the window exists.
    const Olvic::DataModel &model() const { return dataModel; }
    static constexpr int requeryMs = 5500;
    static constexpr int volumeDebounceMs = 250;

public slots:
    void handle_device_changed();
    void update_gui();
    void update_mix_gui(int index);
    void updatePluginStatus(QString msg, bool hightlight);
    void on_tabWidget_currentChanged(int index);
    void handle_query_finished();
    void on_refresh_pushButton_clicked();
    void sched_query_refresh();
    void queryAudioLevels();
    void handleSmGetRequest(QString dev_name, QByteArray bytes);

    // Qt's connectSlotsByName matches on_<objectName>_<signal> at run time, so renaming a widget
    // or slot on one side drops the link without a compile error. The handle_ slots do not fit
    // that pattern and need an explicit connect.
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_lockp_checkBox_clicked(bool checked);
    void on_meters_enable_pushButton_clicked(bool checked);
    void on_adv_routing_checkBox_clicked(bool checked);
    void on_hdcp_checkBox_clicked(bool checked);
    void on_hpd_checkBox_clicked(bool checked);
    void on_hdmi_aud_out_checkBox_clicked(bool checked);
    // currentIndexChanged also fires when code changes the selection, and passes -1 when the combo
    // box is emptied.
    void on_edid_management_comboBox_currentIndexChanged(int index);
    // Clicking a radio button that is already selected still emits clicked(true), so a call does
    // not prove that the setting changed.
    void on_analog_in_1_pro_radioButton_clicked(bool checked);
    void on_analog_in_1_consumer_radioButton_clicked(bool checked);
    void on_analog_in_2_pro_radioButton_clicked(bool checked);
    void on_analog_in_2_consumer_radioButton_clicked(bool checked);
    void on_hdmi_out_l_mute_checkBox_clicked(bool checked);
    void on_hdmi_out_r_mute_checkBox_clicked(bool checked);
    void on_analog_out_1_mute_checkBox_clicked(bool checked);
    void on_analog_out_2_mute_checkBox_clicked(bool checked);
    void on_dante_out_1_mute_checkBox_clicked(bool checked);
    void on_dante_out_2_mute_checkBox_clicked(bool checked);
    void on_dante_out_3_mute_checkBox_clicked(bool checked);
    void on_dante_out_4_mute_checkBox_clicked(bool checked);
    void on_dante_out_mono_mix_12_checkBox_clicked(bool checked);
    void on_dante_out_mono_mix_34_checkBox_clicked(bool checked);
    void on_dante_tx_12_bypass_checkBox_clicked(bool checked);
    void on_dante_tx_12_delay_spinBox_valueChanged(int value);
    // Unlike clicked, valueChanged also fires when code moves the slider to a different value, so
    // showing a device value runs these slots unless signals are blocked.
    void on_hdmi_out_l_vol_verticalSlider_valueChanged(int value);
    void on_hdmi_out_r_vol_verticalSlider_valueChanged(int value);
    void on_analog_out_1_vol_verticalSlider_valueChanged(int value);
    void on_analog_out_2_vol_verticalSlider_valueChanged(int value);
    void on_dante_out_1_vol_verticalSlider_valueChanged(int value);
    void on_dante_out_2_vol_verticalSlider_valueChanged(int value);
    void on_dante_out_3_vol_verticalSlider_valueChanged(int value);
    void on_dante_out_4_vol_verticalSlider_valueChanged(int value);
    void handle_hdmi_out_l_vol_timer_signal();
    void handle_hdmi_out_r_vol_timer_signal();
    void handle_analog_out_1_vol_timer_signal();
    void handle_analog_out_2_vol_timer_signal();
    void handle_dante_out_1_vol_timer_signal();
    void handle_dante_out_2_vol_timer_signal();
    void handle_dante_out_3_vol_timer_signal();
    void handle_dante_out_4_vol_timer_signal();
    void on_hdmi_out_source_comboBox_currentIndexChanged(int index);
    void on_dante_tx_12_source_comboBox_currentIndexChanged(int index);
    void on_analog_out_12_source_comboBox_currentIndexChanged(int index);
    void on_mix_reset_pushButton_clicked(bool checked);
    // Row r, column c becomes knob (r - 1) * 5 + c, so knob 3_2 gives 2 * 5 + 2 = 12. The signal
    // carries no gain.
    void on_vmdspknob_1_1_parametersChanged() { sendMixBus(1); }
    void on_vmdspknob_1_2_parametersChanged() { sendMixBus(2); }
    void on_vmdspknob_1_3_parametersChanged() { sendMixBus(3); }
    void on_vmdspknob_1_4_parametersChanged() { sendMixBus(4); }
    void on_vmdspknob_1_5_parametersChanged() { sendMixBus(5); }
    void on_vmdspknob_2_1_parametersChanged() { sendMixBus(6); }
    void on_vmdspknob_2_2_parametersChanged() { sendMixBus(7); }
    void on_vmdspknob_2_3_parametersChanged() { sendMixBus(8); }
    void on_vmdspknob_2_4_parametersChanged() { sendMixBus(9); }
    void on_vmdspknob_2_5_parametersChanged() { sendMixBus(10); }
    void on_vmdspknob_3_1_parametersChanged() { sendMixBus(11); }
    void on_vmdspknob_3_2_parametersChanged() { sendMixBus(12); }
    void on_vmdspknob_3_3_parametersChanged() { sendMixBus(13); }
    void on_vmdspknob_3_4_parametersChanged() { sendMixBus(14); }
    void on_vmdspknob_3_5_parametersChanged() { sendMixBus(15); }
    void on_vmdspknob_4_1_parametersChanged() { sendMixBus(16); }
    void on_vmdspknob_4_2_parametersChanged() { sendMixBus(17); }
    void on_vmdspknob_4_3_parametersChanged() { sendMixBus(18); }
    void on_vmdspknob_4_4_parametersChanged() { sendMixBus(19); }
    void on_vmdspknob_4_5_parametersChanged() { sendMixBus(20); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void send(const QByteArray &bytes, bool changed = true);
    void showVolume(const Olvic::ParamValue &mute, const Olvic::ParamValue &volume, QCheckBox *box,
        QSlider *slider, QLineEdit *field);
    void faderMoved(int index, int value);
    void showLevel(VmLED *led, quint8 level);
    void selectSource(Olvic::Selector selector, int index);
    // The array parameter is really a pointer, so the compiler does not check its size: the caller
    // must provide room for Olvic::busInputs doubles.
    void busGains(int bus, double gains[Olvic::busInputs]) const;
    void setChecked(QAbstractButton *button, bool on);
    void scheduleRequery();
    QTimer *faderTimer(int index) const;

    // Neither ui nor plugin has a default here, so the constructor must set both before anything
    // uses them.
    Ui::Olvic_MainWindow *ui;
    VelmarSamplePlugin *plugin;
    Olvic::DerivedStateMachine *queryMachine = nullptr;
    Olvic::DataModel dataModel;
    // With a timer per fader, moving one does not restart the delay of another.
    QTimer *hdmiOutLVolTimer = nullptr;
    QTimer *hdmiOutRVolTimer = nullptr;
    QTimer *analogOut1VolTimer = nullptr;
    QTimer *analogOut2VolTimer = nullptr;
    QTimer *danteOut1VolTimer = nullptr;
    QTimer *danteOut2VolTimer = nullptr;
    QTimer *danteOut3VolTimer = nullptr;
    QTimer *danteOut4VolTimer = nullptr;
    bool firstDeviceChange = true;
    bool queryFinished = false;
    // These vectors hold plain pointers and own nothing: clearing one leaves its widgets alive.
    // They start empty, so they must be filled before being indexed.
    QVector<VmLED *> txSignalLeds;
    QVector<VmLED *> rxSignalLeds;
    QVector<QLineEdit *> txNameEdits;
    QVector<QRadioButton *> analogIn1PadButtons;
    QVector<QRadioButton *> analogIn2PadButtons;
    QVector<QCheckBox *> hdmiOutMuteBoxes;
    QVector<QSlider *> hdmiOutVolSliders;
    QVector<QCheckBox *> analogOutMuteBoxes;
    QVector<QSlider *> analogOutVolSliders;
    QVector<QCheckBox *> danteOutMuteBoxes;
    QVector<QSlider *> danteOutVolSliders;
    QVector<QCheckBox *> danteOutMonoMixBoxes;
    // Vector positions start at 0 while sendMixBus numbers start at 1.
    QVector<VmDspKnob *> mixKnobs;
    QVector<QLineEdit *> txStatusEdits;
    QVector<QLineEdit *> rxNameEdits;
    QVector<QLineEdit *> rxSubscriptionEdits;
    PanelKit::LevelPoll *levelPoll = nullptr;
};
