/*
 * Declares the panel window that ties the widgets to the model and the controller. The plug-in
 * hands in replies, meter packets and presets through the public methods; several come as pairs,
 * where an inline name only forwards to the one that does the work. User changes leave through
 * UiDataChanged, and the other signals feed the channel strips. The private flags record how far
 * the first read and the close have come.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include "PanelKit.h"

class ChannelsForm;
class VelmarSamplePlugin;
class ZephanController;

namespace KeyValue {
class DataModel;
}
namespace Zephan {
class DerivedStateMachine;
}
namespace Ui {
class Zephan_MainWindow;
}

// The 16-output headphone amplifier: output strips, master volume and mute, headphone limit,
// fan, board temperatures and Dante meters.
class Zephan_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit Zephan_MainWindow(VelmarSamplePlugin *plugin);
    ~Zephan_MainWindow() override;

    // Reached from the plug-in for its own device.
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) { receiveDeviceReply(dev_name, bytes); }
    void receiveDeviceReply(QString dev_name, QByteArray bytes);
    // Takes one level byte per output from second; first and the device name are not used.
    void handleMetering(QString dev_name, QVector<quint8> first, QVector<quint8> second);
    bool checkSnapshotInfo(QByteArray bytes) { return checkSnapshotData(bytes); }
    bool checkSnapshotData(QByteArray bytes);
    void recvSnapshotData(QByteArray &out) { snapshotData(out); }
    void snapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray bytes) { applySnapshotData(bytes, false); }
    // suppressSync is passed on to the model's loader; sendSnapshotData passes false. Either way
    // the device is read again a second later.
    void applySnapshotData(QByteArray bytes, bool suppressSync);

    KeyValue::DataModel *dataModel() const { return model; }
    ZephanController *protocol() const { return controller; }

    // The longest the close waits for the identify-off acknowledgement.
    static constexpr int closeWaitMs = 5000;

signals:
    void dataChanged();
    // The key is the device's name for the setting, such as OM5 or HPLIMIT; the controller turns
    // the pair into a command.
    void UiDataChanged(QString key, QVariant data);
    void meteringLevels(QByteArray levels);
    void preMetering(bool pre);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void onUiChannelStripChange(QPair<int, QPair<int, QVariant>> change);
    void on_refresh_pushButton_clicked();
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void update_gui();
    void update_query();
    void update_meters();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev, QByteArray bytes);
    void on_fan_enable_checkBox_clicked(bool checked);
    void on_hplimit_vmdial_parametersChanged();
    void on_master_mute_pushButton_clicked(bool checked);
    void on_master_volume_vmdial_parametersChanged();
    void on_factory_reset_pushButton_clicked();
    void on_pre_meter_radioButton_clicked(bool checked);
    void on_post_meter_button_radioButton_clicked(bool checked);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createChannelsForm();
    void startQueryStateMachine();
    void schedulePoll();
    void updateLockIndicators();
    void updateParamLockState();
    bool metersOn() const;
    bool identifyOffPending() const;

    // Owned by the window and deleted in its destructor.
    Ui::Zephan_MainWindow *ui;
    ChannelsForm *channelsForm = nullptr;
    // Mute states as 0 or 1, output 1 at index 0. ChannelsForm holds pointers to this list and to
    // stripVolumes, so both must keep one entry per output.
    QList<uchar> stripMutes;
    QList<double> stripVolumes;
    VelmarSamplePlugin *plugin;
    // Null until the first read; startQueryStateMachine replaces it for every later one.
    Zephan::DerivedStateMachine *queryMachine = nullptr;
    bool firstDeviceChange = true;
    // False from the start of a read until its end. Meanwhile no poll is scheduled and the lock
    // state is not applied.
    bool queryDone = false;
    KeyValue::DataModel *model = nullptr;
    ZephanController *controller = nullptr;
    PanelKit::MeteringSubscription metering;
    // Set once by closeEvent and never cleared, so a later close is accepted straight away.
    bool closing = false;
    // Set by a refusal or a timeout during the close; it ends the wait although the Identify box
    // is still checked.
    bool identifyOffFailed = false;
    // The one temperature poll: the QUERY sent 1000 ms after a finished read or a redrawn
    // temperature line.
    QTimer temperaturePoll;
};
