/*
 * Holds the state and entry points of one unit's control window. Device replies come in through
 * recvVelmarAsciiMsg() and meter bytes through handleMetering(), while user actions come in
 * through the on_... slots. Parameter values live in dataModel and the raw status bytes in
 * statusData, so both directions work on state owned by the window. Strip slots and meter signals
 * exist once per channel, whereas the send and update functions take the channel as an argument.
 */
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QMetaObject>
#include <QString>
#include <QVector>

#include "DataModel.h"
#include "StatusData.h"

// Forward declarations are enough for classes used here through pointers; DataModel and StatusData
// are held by value and need their headers.
class QPushButton;
class QTimer;
class TavroPlugin;
class Ui_Borsk_MainWindow;
class VmDspGain;

namespace Borsk {
class DerivedStateMachine;
}
namespace MultiChannel {
class Frame;
}

// The control window of the 16-input, 16-output unit.
class Borsk_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // With a parent, Qt's ownership rules apply: the parent deletes this window along with its
    // other children.
    explicit Borsk_MainWindow(QWidget *parent = nullptr);
    ~Borsk_MainWindow() override;

    // Called by the plug-in for every reply of its device, before the request engine moves on.
    void recvVelmarAsciiMsg(QString deviceName, QByteArray reply);
    // Levels arrive as one byte per vector element, while the meter signals below carry a double.
    void handleMetering(QString deviceName, QVector<quint8> inputs, QVector<quint8> outputs);

    bool checkSnapshotInfo(QByteArray file);
    // The snapshot is handed back through the reference, unlike the two neighbours, which take the
    // file's bytes by value.
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);

    void startQueryStateMachine();
    void syncParamLock();
    void snapInputGain(int index);
    void sendInputGain(int n);
    void sendInputPad(int n);
    void sendInputMute(int n);
    void sendPhantom(int n);
    void sendOutputVolume(int n);
    void sendOutputPolarity(int n);
    void sendOutputMute(int n);
    void emitInputMeter(int index, double level);
    void emitOutputMeter(int index, double level);

    // A caller that uses the result needs DerivedStateMachine.h, since the class is only declared
    // here.
    Borsk::DerivedStateMachine *queryMachine() const;
    // The reference points into the window, so it must not be kept after the window is gone.
    const Borsk::DataModel &model() const { return dataModel; }

signals:
    // One signal per channel lets a meter be connected straight to its own level, with no channel
    // number to filter on.
    void inmeter1Change(double level);
    void inmeter2Change(double level);
    void inmeter3Change(double level);
    void inmeter4Change(double level);
    void inmeter5Change(double level);
    void inmeter6Change(double level);
    void inmeter7Change(double level);
    void inmeter8Change(double level);
    void inmeter9Change(double level);
    void inmeter10Change(double level);
    void inmeter11Change(double level);
    void inmeter12Change(double level);
    void inmeter13Change(double level);
    void inmeter14Change(double level);
    void inmeter15Change(double level);
    void inmeter16Change(double level);
    void outmeter1Change(double level);
    void outmeter2Change(double level);
    void outmeter3Change(double level);
    void outmeter4Change(double level);
    void outmeter5Change(double level);
    void outmeter6Change(double level);
    void outmeter7Change(double level);
    void outmeter8Change(double level);
    void outmeter9Change(double level);
    void outmeter10Change(double level);
    void outmeter11Change(double level);
    void outmeter12Change(double level);
    void outmeter13Change(double level);
    void outmeter14Change(double level);
    void outmeter15Change(double level);
    void outmeter16Change(double level);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    // Widget names count channels from 1 and the DataModel vectors from 0: button 16 belongs with
    // vector element 15. Keep the two apart when passing a channel on.
    void update_gui_chan_mute_in(int idx);
    void update_gui_chan_gain_in(int idx);
    void update_gui_chan_phantom_in(int idx);
    void update_gui_chan_mic_in(int idx);
    void update_gui_chan_mute_out(int idx);
    void update_gui_chan_invert_out(int idx);
    void update_gui_chan_gain_out(int idx);
    void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void input_params_changed();
    void output_params_changed();
    void on_lockp_checkBox_clicked(bool checked);
    // Qt's connect-by-name ties on_<object>_<signal> slots to the form's widgets when setupUi()
    // runs. Renaming a widget or a slot alone breaks that link at run time, not at build time. A
    // button's clicked signal comes from clicks, not from setChecked(), so showing a state from
    // code doesn't trigger these slots.
    void on_in_mute_pushButton_1_clicked(bool checked);
    void on_in_mute_pushButton_2_clicked(bool checked);
    void on_in_mute_pushButton_3_clicked(bool checked);
    void on_in_mute_pushButton_4_clicked(bool checked);
    void on_in_mute_pushButton_5_clicked(bool checked);
    void on_in_mute_pushButton_6_clicked(bool checked);
    void on_in_mute_pushButton_7_clicked(bool checked);
    void on_in_mute_pushButton_8_clicked(bool checked);
    void on_in_mute_pushButton_9_clicked(bool checked);
    void on_in_mute_pushButton_10_clicked(bool checked);
    void on_in_mute_pushButton_11_clicked(bool checked);
    void on_in_mute_pushButton_12_clicked(bool checked);
    void on_in_mute_pushButton_13_clicked(bool checked);
    void on_in_mute_pushButton_14_clicked(bool checked);
    void on_in_mute_pushButton_15_clicked(bool checked);
    void on_in_mute_pushButton_16_clicked(bool checked);
    // The signal carries no argument, so the channel is known only from the slot's name; that is
    // why each strip has a slot of its own.
    void on_in_vmdspgain_1_parametersChanged();
    void on_in_vmdspgain_2_parametersChanged();
    void on_in_vmdspgain_3_parametersChanged();
    void on_in_vmdspgain_4_parametersChanged();
    void on_in_vmdspgain_5_parametersChanged();
    void on_in_vmdspgain_6_parametersChanged();
    void on_in_vmdspgain_7_parametersChanged();
    void on_in_vmdspgain_8_parametersChanged();
    void on_in_vmdspgain_9_parametersChanged();
    void on_in_vmdspgain_10_parametersChanged();
    void on_in_vmdspgain_11_parametersChanged();
    void on_in_vmdspgain_12_parametersChanged();
    void on_in_vmdspgain_13_parametersChanged();
    void on_in_vmdspgain_14_parametersChanged();
    void on_in_vmdspgain_15_parametersChanged();
    void on_in_vmdspgain_16_parametersChanged();
    void on_out_vmdspgain_1_parametersChanged();
    void on_out_vmdspgain_2_parametersChanged();
    void on_out_vmdspgain_3_parametersChanged();
    void on_out_vmdspgain_4_parametersChanged();
    void on_out_vmdspgain_5_parametersChanged();
    void on_out_vmdspgain_6_parametersChanged();
    void on_out_vmdspgain_7_parametersChanged();
    void on_out_vmdspgain_8_parametersChanged();
    void on_out_vmdspgain_9_parametersChanged();
    void on_out_vmdspgain_10_parametersChanged();
    void on_out_vmdspgain_11_parametersChanged();
    void on_out_vmdspgain_12_parametersChanged();
    void on_out_vmdspgain_13_parametersChanged();
    void on_out_vmdspgain_14_parametersChanged();
    void on_out_vmdspgain_15_parametersChanged();
    void on_out_vmdspgain_16_parametersChanged();
    void on_panel_lock_checkBox_clicked(bool checked);
    void on_unmute_all_pushButton_clicked(bool checked);
    void on_mute_all_pushButton_clicked(bool checked);
    // A spin box emits valueChanged for setValue() from code as well as for user edits, unless its
    // signals are blocked or the value stays the same.
    void on_display_timeout_spinBox_valueChanged(int value);
    // In an exclusive group only the clicked radio button emits clicked; the one that goes off
    // sends nothing through this signal.
    void on_pre_meter_radioButton_clicked(bool checked);
    void on_post_meter_button_radioButton_clicked(bool checked);

protected:
    // Qt calls this once the widget already has its new size.
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildChannelLists();
    void setAllMutes(bool on);
    void inputStripChanged(int n);
    void outputStripChanged(int n);

    // This pointer and plugin have no initializer here, so the constructor must set them before
    // anything reads them.
    Ui_Borsk_MainWindow *ui;
    TavroPlugin *plugin;
    // Null until a frame is assigned.
    MultiChannel::Frame *frame = nullptr;
    // Destroyed after the destructor's body but before QMainWindow deletes the child widgets, so
    // nothing that runs while a child is dying may use it.
    Borsk::DataModel dataModel;
    // The vectors of widgets and timers hold plain pointers: clearing one deletes none of the
    // objects.
    QVector<QPushButton *> inputMuteButtons;
    QVector<VmDspGain *> inputStrips;
    QVector<VmDspGain *> outputStrips;
    Borsk::StatusData statusData;
    QVector<QTimer *> inputTimers;
    QVector<QTimer *> outputTimers;
    // Keeping the handles allows exactly these connections to be cut later without touching others
    // between the same objects.
    QVector<QMetaObject::Connection> meterConnections;
};
