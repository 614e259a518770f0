/*
 * Declares the Qt window that controls one 32-input unit. Device replies come in through
 * recvVelmarAsciiMsg and meter blocks through handleMetering, while the numbered slots carry the
 * user's edits the other way. The window holds its settings in a DataModel of its own and hands it
 * out read-only through model(). Channel numbers in the signal and slot names run from 1 to 32.
 * DataModel and BankReplies are members by value, so their full definitions are needed here.
 */
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QMetaObject>
#include <QString>
#include <QVector>

#include "DataModel.h"
#include "DurnelProtocol.h"

// Only pointers to these types appear below, so a forward declaration is enough. A source file
// that looks inside them must include their headers itself.
class QLineEdit;
class taDevice;
class TavroPlugin;
class Ui_Durnel_MainWindow;
class VmDspGain;

namespace Durnel {
class DerivedStateMachine;
}
namespace MultiChannel {
class Frame;
}

// The control window of the 32-input unit in two banks of 16.
class Durnel_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit Durnel_MainWindow(QWidget *parent = nullptr);
    ~Durnel_MainWindow() override;

    // Called by the plug-in for every reply of its device, before the request engine moves on.
    void recvVelmarAsciiMsg(QString deviceName, QByteArray reply);
    // The vectors come by value; Qt containers are implicitly shared, so this copies a reference
    // count and not the levels.
    void handleMetering(QString deviceName, QVector<quint8> inputs, QVector<quint8> outputs);

    bool checkSnapshotInfo(QByteArray file);
    // The result goes into the caller's array through the reference; there is no return value to
    // test.
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);

    void startQueryStateMachine();
    void syncParamLock();
    void sendChannelMute(int channel);
    void sendBankPad(int bank);
    void emitMeterChange(int index, double level);

    Durnel::DerivedStateMachine *queryMachine() const;
    // The reference shows later changes too and must not outlive the window.
    const Durnel::DataModel &model() const { return dataModel; }
    // Returns a copy, so what the caller holds does not follow later replies.
    Durnel::BankReplies bankReplies() const { return replies; }

signals:
    // The signals carry only a level. A receiver knows its channel solely from which signal it was
    // connected to.
    void meter1Change(double level);
    void meter2Change(double level);
    void meter3Change(double level);
    void meter4Change(double level);
    void meter5Change(double level);
    void meter6Change(double level);
    void meter7Change(double level);
    void meter8Change(double level);
    void meter9Change(double level);
    void meter10Change(double level);
    void meter11Change(double level);
    void meter12Change(double level);
    void meter13Change(double level);
    void meter14Change(double level);
    void meter15Change(double level);
    void meter16Change(double level);
    void meter17Change(double level);
    void meter18Change(double level);
    void meter19Change(double level);
    void meter20Change(double level);
    void meter21Change(double level);
    void meter22Change(double level);
    void meter23Change(double level);
    void meter24Change(double level);
    void meter25Change(double level);
    void meter26Change(double level);
    void meter27Change(double level);
    void meter28Change(double level);
    void meter29Change(double level);
    void meter30Change(double level);
    void meter31Change(double level);
    void meter32Change(double level);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    // These names follow the on_object_signal pattern that Qt binds by name. Renaming a widget or
    // a slot still compiles, but the connection is lost at run time.
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui();
    void update_gui_chan_mute(int idx);
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void on_lockp_checkBox_clicked(bool checked);
    void on_panel_lock_checkBox_clicked(bool checked);
    // QSpinBox emits valueChanged for setValue calls in code too, unlike clicked, so merely
    // showing a stored value can enter this slot.
    void on_display_timeout_spinBox_valueChanged(int value);
    void on_mute_all_pushButton_clicked(bool checked);
    void on_unmute_all_pushButton_clicked(bool checked);
    void on_bank_a_pad_pushButton_clicked(bool checked);
    void on_bank_b_pad_pushButton_clicked(bool checked);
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
    void initChannelWidgets();
    void showChannelNames(taDevice *device);
    void setAllMutes(bool on);

    // Neither this pointer nor plugin has a default value, so the constructor must set both before
    // anything reads them.
    Ui_Durnel_MainWindow *ui;
    TavroPlugin *plugin;
    MultiChannel::Frame *frame = nullptr;
    Durnel::DataModel dataModel;
    Durnel::BankReplies replies;
    // The two vectors hold plain pointers; clearing them does not delete the widgets.
    QVector<QLineEdit *> chanNameEdits;
    QVector<VmDspGain *> chanStrips;
    // Keeping the handles allows exactly these connections to be cut later. Dropping a handle does
    // not disconnect it.
    QVector<QMetaObject::Connection> meterConnections;
};
