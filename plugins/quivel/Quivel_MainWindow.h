/*
 * Declares the main window that joins one device's form, data model, status block, routing grid
 * model and query state machine. Device traffic enters through recvVelmarAsciiMsg() and
 * handleMetering(), and user input enters through the on_... slots. The sendOutput... methods and
 * the update_gui_chan_... slots each take an output number, so a single output can be sent or
 * redrawn without touching the others. Snapshot and preset entry points sit beside them and work
 * on whole files or on key and value pairs.
 */
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QMetaObject>
#include <QString>
#include <QVector>

#include "DataModel.h"
#include "StatusData.h"

// Forward declarations are enough for these types because the class holds and returns them only as
// pointers. Code that calls into them, or deletes them, has to include their full headers.
class FPGARouteModel;
class QLineEdit;
class QTimer;
class taDevice;
class TavroPlugin;
class Ui_Quivel_MainWindow;
class VmDspGain;

namespace Quivel {
class DerivedStateMachine;
}
namespace MultiChannel {
class Frame;
}

// The control window of the 32-output unit with its 32 x 32 crosspoint.
class Quivel_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit Quivel_MainWindow(QWidget *parent = nullptr);
    // The destructor is only declared here because Ui_Quivel_MainWindow is an incomplete type in
    // this header, and deleting it correctly needs the full definition.
    ~Quivel_MainWindow() override;

    // Called by the plug-in for every reply of its device, before the request engine moves on.
    void recvVelmarAsciiMsg(QString deviceName, QByteArray reply);
    // Levels arrive as unsigned bytes, 0 to 255, with inputs and outputs in separate vectors. The
    // outmeter signals carry a double instead.
    void handleMetering(QString deviceName, QVector<quint8> inputs, QVector<quint8> outputs);

    bool checkSnapshotInfo(QByteArray file);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);
    void applyPresetValue(const QString &key, const QString &value);
    void sendAllSettings();

    void startQueryStateMachine();
    void syncParamLock();
    void sendOutputMute(int n);
    void sendOutputPolarity(int n);
    void sendOutputVolume(int n);
    void emitOutputMeter(int index, double level);

    Quivel::DerivedStateMachine *queryMachine() const;
    // Returns a reference into the window, not a copy: it follows later changes, cannot be used to
    // modify the model, and must not outlive the window.
    const Quivel::DataModel &model() const { return dataModel; }
    FPGARouteModel *grid() const { return routeModel; }
    bool isAwaitingVersion() const { return awaitingVersion; }

signals:
    // Each output has its own signal, with the number in the name and the level as the only
    // argument, so a receiver of outmeter5Change() needs no filtering. emitOutputMeter() takes the
    // output as an index instead. Another output would need another signal here.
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
    void outmeter17Change(double level);
    void outmeter18Change(double level);
    void outmeter19Change(double level);
    void outmeter20Change(double level);
    void outmeter21Change(double level);
    void outmeter22Change(double level);
    void outmeter23Change(double level);
    void outmeter24Change(double level);
    void outmeter25Change(double level);
    void outmeter26Change(double level);
    void outmeter27Change(double level);
    void outmeter28Change(double level);
    void outmeter29Change(double level);
    void outmeter30Change(double level);
    void outmeter31Change(double level);
    void outmeter32Change(double level);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    // Slots named on_<object>_<signal> follow the pattern that Qt's connectSlotsByName() matches
    // against object names in the form. Renaming a widget or a slot on one side only still
    // compiles, but the match is lost at run time.
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui();
    void update_gui_chan_mute_out(int n);
    void update_gui_chan_invert_out(int n);
    void update_gui_chan_gain_out(int n);
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void output_params_changed();
    void handle_route(int row, int column);
    void handle_route_reset();
    void on_quivel_tabWidget_currentChanged(int index);
    void on_lockp_checkBox_clicked(bool checked);
    void on_panel_lock_checkBox_clicked(bool checked);
    void on_unmute_all_pushButton_clicked(bool checked);
    void on_mute_all_pushButton_clicked(bool checked);
    // Unlike clicked(), which Qt emits for user action, valueChanged() also fires when code calls
    // setValue(). Loading a device value into the spin box therefore reaches this slot unless its
    // signals are blocked.
    void on_display_timeout_spinBox_valueChanged(int value);
    void on_pre_meter_radioButton_clicked(bool checked);
    void on_post_meter_button_radioButton_clicked(bool checked);
    // The signal carries no argument, so the number in the slot name is all that tells which
    // output changed. The family runs from 1 to 32, like the outmeter signals.
    void on_vmdspgain_1_parametersChanged();
    void on_vmdspgain_2_parametersChanged();
    void on_vmdspgain_3_parametersChanged();
    void on_vmdspgain_4_parametersChanged();
    void on_vmdspgain_5_parametersChanged();
    void on_vmdspgain_6_parametersChanged();
    void on_vmdspgain_7_parametersChanged();
    void on_vmdspgain_8_parametersChanged();
    void on_vmdspgain_9_parametersChanged();
    void on_vmdspgain_10_parametersChanged();
    void on_vmdspgain_11_parametersChanged();
    void on_vmdspgain_12_parametersChanged();
    void on_vmdspgain_13_parametersChanged();
    void on_vmdspgain_14_parametersChanged();
    void on_vmdspgain_15_parametersChanged();
    void on_vmdspgain_16_parametersChanged();
    void on_vmdspgain_17_parametersChanged();
    void on_vmdspgain_18_parametersChanged();
    void on_vmdspgain_19_parametersChanged();
    void on_vmdspgain_20_parametersChanged();
    void on_vmdspgain_21_parametersChanged();
    void on_vmdspgain_22_parametersChanged();
    void on_vmdspgain_23_parametersChanged();
    void on_vmdspgain_24_parametersChanged();
    void on_vmdspgain_25_parametersChanged();
    void on_vmdspgain_26_parametersChanged();
    void on_vmdspgain_27_parametersChanged();
    void on_vmdspgain_28_parametersChanged();
    void on_vmdspgain_29_parametersChanged();
    void on_vmdspgain_30_parametersChanged();
    void on_vmdspgain_31_parametersChanged();
    void on_vmdspgain_32_parametersChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initOutputLists();
    void setUpGrid();
    void showChannelNames(taDevice *device);
    void setAllMutes(bool on);
    void outputChanged(int n);
    void queueCommand(const QString &command);

    // Neither this pointer nor plugin has a default value, so each constructor has to set both
    // before anything reads them.
    Ui_Quivel_MainWindow *ui;
    TavroPlugin *plugin;
    MultiChannel::Frame *frame = nullptr;
    // Held by value, as is statusData, which is why their headers are included above. Members are
    // destroyed after the destructor body has run, so both are still usable inside it.
    Quivel::DataModel dataModel;
    Quivel::StatusData statusData;
    // A QVector of raw pointers does not delete what they point to. Clearing one of these three
    // lists only forgets the widgets or timers, whose lifetime rests with another owner such as a
    // QObject parent.
    QVector<QLineEdit *> outputNameEdits;
    QVector<VmDspGain *> outputGains;
    QVector<QTimer *> outputTimers;
    // Null until a model is assigned, and grid() passes that null on to its caller.
    FPGARouteModel *routeModel = nullptr;
    bool awaitingVersion = false;
    // Keeping the connection handles allows exactly these connections to be undone later with
    // QObject::disconnect(), even where the receiver is a lambda.
    QVector<QMetaObject::Connection> meterConnections;
};
