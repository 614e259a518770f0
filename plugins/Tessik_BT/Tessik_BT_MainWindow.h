#pragma once

#include "BtDataModel.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

class AES67_Page;
class QLineEdit;
class QRadioButton;
class QTimer;
class TavroPlugin;
class VMMeter;
class VmDspGain;
class VmLED;
class Ui_Tessik_BT_MainWindow;

namespace BtWindow {
class Controller;
}
namespace TessikBt {
class DerivedStateMachine;
}

// The control window of the Bluetooth AES67 six-channel analog interface.
class Tessik_BT_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit Tessik_BT_MainWindow(QWidget *parent);
    ~Tessik_BT_MainWindow() override;

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    void applyAES67Config(QString devName);
    void handleAes67Status(QString devName, QByteArray datagram);
    bool checkSnapshotInfo(QByteArray file);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);
    void applyPresetValue(QString key, QString value);
    // Output mutes and volumes, then the input selects.
    void sendChannelSettings();

    void sendOutputMute(int output);
    void sendOutputVolume(int output);
    void sendInputSelect(int input);
    void setMetersEnabled(bool on);
    void startQueryStateMachine();
    void initWidgets();

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void handle_out_mute(int idx, bool mute);
    void handleMetersEnabled(bool on);
    void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void on_meters_enable_pushButton_clicked(bool checked);
    void on_close_pushButton_clicked();
    void on_refresh_pushButton_clicked();
    void on_tabWidget_currentChanged(int index);
    void on_identify_checkBox_clicked(bool checked);
    void on_out_1_vmdspgain_parametersChanged();
    void on_out_2_vmdspgain_parametersChanged();
    void handle_vol_timer_1_signal();
    void handle_vol_timer_2_signal();
    void on_in_3_sel_a_radioButton_clicked(bool);
    void on_in_3_sel_b_radioButton_clicked(bool);
    void on_in_3_sel_ab_radioButton_clicked(bool);
    void on_in_4_sel_a_radioButton_clicked(bool);
    void on_in_4_sel_b_radioButton_clicked(bool);
    void on_in_4_sel_ab_radioButton_clicked(bool);
    void on_activate_pairing_pushButton_clicked();
    void on_bt_close_pushButton_clicked();
    void on_clear_pairings_pushButton_clicked();
    void on_lockdown_checkBox_clicked();
    void on_bt_connect_mode_comboBox_currentIndexChanged(int index);
    void on_bt_audio_bridge_comboBox_currentIndexChanged(int index);
    void on_bt_apply_pushButton_clicked(bool checked);
    void on_bt_name_lineEdit_editingFinished();
    void on_pairing_priority_pushButton_clicked();
    void on_avrcp_play_pushButton_clicked();
    void on_avrcp_pause_pushButton_clicked();
    void on_avrcp_stop_pushButton_clicked();
    void on_avrcp_prev_track_pushButton_clicked();
    void on_avrcp_next_track_pushButton_clicked();
    void on_avrcp_vol_down_pushButton_clicked();
    void on_avrcp_vol_up_pushButton_clicked();
    void on_avrcp_toggle_mute_pushButton_clicked();
    void on_avrcp_tabWidget_currentChanged(int index);
    void on_bt_sig_spinBox_valueChanged(int dBm);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void nextState();
    void finishPresetLoad();

    Ui_Tessik_BT_MainWindow *ui = nullptr;
    TavroPlugin *plugin = nullptr;
    BtWindow::DataModel dataModel;
    BtWindow::Controller *bt = nullptr;
    QPointer<TessikBt::DerivedStateMachine> stateMachine;
    AES67_Page *aes67Page = nullptr;
    QTimer *volTimer1 = nullptr;
    QTimer *volTimer2 = nullptr;
    bool firstDeviceChange = true;
    QVector<VmLED *> outSignalLeds;
    QVector<QRadioButton *> inputSelectButtons;
    QVector<QLineEdit *> rxSourceEdits;
    QVector<VMMeter *> inputMeters;
    QVector<VmDspGain *> outGains;
};
