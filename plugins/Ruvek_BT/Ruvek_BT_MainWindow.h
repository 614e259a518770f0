/*
 * Declares a Qt main window that sits between a plug-in object, a Bluetooth controller and a
 * start-up query machine, with one data model held by value among them. Device text comes in
 * through recvVelmarAsciiMsg(), and update_gui() is the separate slot for refreshing the widgets.
 * Snapshots have their own group of operations, which check, write and load a file or apply one
 * key and value at a time. Timer slots and the level poll stand beside the slots for user actions,
 * so work can start from the device, from a timer or from the form.
 */
#pragma once

#include "BtDataModel.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

// Forward declarations are enough here because the class holds these types only by pointer.
// BtDataModel.h has to be included in full, since the data model is a member by value.
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTimer;
class TavroPlugin;
class VmLED;
class Ui_Ruvek_BT_MainWindow;

namespace BtWindow {
class Controller;
}
namespace PanelKit {
class LevelPoll;
}
namespace RuvekBt {
class DerivedStateMachine;
}

// The control window of the Dante Bluetooth analog I/O device.
class Ruvek_BT_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit Ruvek_BT_MainWindow(QWidget *parent);
    // Must be defined where the form class is complete, as a delete through the forward-declared
    // pointer needs the full type.
    ~Ruvek_BT_MainWindow() override;

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    bool checkSnapshotInfo(QByteArray file);
    // The array is a non-const reference, so this is the snapshot operation that can write into
    // the caller's buffer; the other two take the file by value.
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);
    void applyPresetValue(QString key, QString value);
    void sendAllSettings();

    void sendOutputVolume(int output);
    void sendOutputMute(int output);
    void sendInputSelect(int input);
    void setInputSignalLed(int index, quint8 level);
    void setOutputSignalLed(int index, quint8 level);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void handle_device_changed();
    void handle_vol_timer_1_signal();
    void handle_vol_timer_2_signal();
    void handle_bt_status_timer_signal();
    void handle_query_finished();
    // Slots named on_object_signal follow Qt's connection by name. Renaming a widget in the form
    // without its slot still compiles, but the two are no longer joined.
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void queryAudioLevels();
    void queryPDU();
    void queryConnectedDevName();
    void handleSignalStrengthTimeout();
    void on_in_3_sel_a_radioButton_clicked(bool);
    void on_in_3_sel_b_radioButton_clicked(bool);
    void on_in_3_sel_ab_radioButton_clicked(bool);
    void on_in_4_sel_a_radioButton_clicked(bool);
    void on_in_4_sel_b_radioButton_clicked(bool);
    void on_in_4_sel_ab_radioButton_clicked(bool);
    void on_out_1_db_horizontalSlider_valueChanged(int value);
    void on_out_1_mute_checkBox_clicked(bool);
    void on_out_2_db_horizontalSlider_valueChanged(int value);
    void on_out_2_mute_checkBox_clicked(bool);
    void on_bt_close_pushButton_clicked(bool);
    void on_bt_apply_pushButton_clicked(bool);
    void on_bt_connect_mode_comboBox_currentIndexChanged(int index);
    void on_bt_audio_bridge_comboBox_currentIndexChanged(int index);
    void on_clear_pairings_pushButton_clicked(bool);
    void on_bt_name_lineEdit_editingFinished();
    void on_bt_name_lineEdit_selectionChanged();
    void on_lockdown_checkBox_clicked();
    void on_lockp_checkBox_clicked(bool);
    void on_meters_enable_pushButton_clicked(bool checked);
    void on_activate_pairing_pushButton_clicked(bool);
    void on_avrcp_stop_pushButton_clicked();
    void on_avrcp_play_pushButton_clicked();
    void on_avrcp_pause_pushButton_clicked();
    void on_avrcp_prev_track_pushButton_clicked();
    void on_avrcp_next_track_pushButton_clicked();
    void on_avrcp_vol_down_pushButton_clicked();
    void on_avrcp_toggle_mute_pushButton_clicked();
    void on_avrcp_vol_up_pushButton_clicked();
    void on_avrcp_tabWidget_currentChanged(int index);
    void on_bt_sig_spinBox_valueChanged(int dBm);
    void on_pairing_priority_pushButton_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initWidgetLists();
    void queryDevice();
    void setupLockStates();
    void handleLockStates();
    // The query machine's nextState() for the reply just handled, unless the request engine
    // sets that reply aside (QueryStep).
    void nextState(const QByteArray &reply);
    void sendChannelSettings();
    void setSignalLed(VmLED *led, quint8 level);
    void showVolume(int output, int value);
    void checkSource(int input, int source);

    Ui_Ruvek_BT_MainWindow *ui = nullptr;
    TavroPlugin *plugin = nullptr;
    BtWindow::Controller *bt = nullptr;
    // A QPointer turns null by itself when the machine is destroyed, so a test before use is
    // meaningful; the plain pointers around it give no such notice.
    QPointer<RuvekBt::DerivedStateMachine> stateMachine;
    BtWindow::DataModel dataModel;
    QTimer *vol_timer_1 = nullptr;
    QTimer *vol_timer_2 = nullptr;
    PanelKit::LevelPoll *levelPoll = nullptr;
    bool firstDeviceChange = true;
    bool queryDone = false;
    // These lists hold plain pointers: clearing or destroying a list deletes no widget, and an
    // entry is valid only as long as its widget lives.
    QVector<VmLED *> inputLeds;
    QVector<VmLED *> outputLeds;
    QVector<QLineEdit *> txNameEdits;
    QVector<QRadioButton *> inputSelectButtons;
    QVector<QLineEdit *> txStatusEdits;
    QVector<QLineEdit *> rxNameEdits;
    QVector<QLineEdit *> rxAssignEdits;
    QVector<QCheckBox *> outputMuteBoxes;
    QVector<QSlider *> outputVolumeSliders;
};
