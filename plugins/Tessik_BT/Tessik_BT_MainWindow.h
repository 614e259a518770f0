#pragma once

#include "Aes67AnalogPanel.h"
#include "BtDataModel.h"

class Ui_Tessik_BT_MainWindow;

namespace BtWindow {
class Controller;
}

// The control window of the Bluetooth AES67 six-channel analog interface: the analog panel's
// outputs, input selects, meters and page, with the Bluetooth link beside them.
class Tessik_BT_MainWindow : public Aes67Analog::AnalogPanel
{
    Q_OBJECT

public:
    explicit Tessik_BT_MainWindow(QWidget *parent);
    ~Tessik_BT_MainWindow() override;

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    void applyAES67Config(QString devName);
    void handleAes67Status(QString devName, QByteArray datagram);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);
    void applyPresetValue(QString key, QString value);
    void initWidgets();

    bool eventFilter(QObject *watched, QEvent *event) override;

    void handle_device_changed() override;
    void handle_query_finished() override;
    void update_gui() override;

public slots:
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
    AES67PluginQueryStateMachine *newQueryMachine() override;

private:
    // The plug-in reaches this window through its own status and configuration operations
    // above; the family's names stay out of its reach, so the plug-in does not pick them.
    using AnalogPanel::recvAES67Config;
    using AnalogPanel::recvAES67Status;
    using AnalogPanel::showAes67Config;

    Ui_Tessik_BT_MainWindow *ui = nullptr;
    BtWindow::DataModel dataModel;
    BtWindow::Controller *bt = nullptr;
};
