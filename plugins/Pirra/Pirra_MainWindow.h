/*
 * Declares the panel window that sits between the plugin, the controller and the form. The plugin
 * passes in replies and preset bytes through the public methods, while the form's widgets reach
 * the on_ slots, which turn each edit into a UiDataChanged key and value. The controller listens
 * to that signal and in turn calls for redraws from the shared model. A few members guard the
 * query sequence and the embedded panel.
 */
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class PirraController;
class TavroPlugin;
class TavroPluginFactory;
class VelmarSamplePlugin;
class VmLED;

namespace KeyValue {
class DataModel;
}
namespace Pirra {
class DerivedStateMachine;
}
namespace Ui {
class Pirra_MainWindow;
}

// The two-input interface: inputs, gateway audio, output mixer, device and network settings,
// and the "Pelko Device" tab that embeds the panel of a unit on the serial gateway.
class Pirra_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The plugin must not be null: it becomes the window's parent and the constructor connects to
    // its signals.
    explicit Pirra_MainWindow(VelmarSamplePlugin *plugin);
    ~Pirra_MainWindow() override;

    // Reached from the plug-in for its own device.
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) { receiveDeviceReply(dev_name, bytes); }
    void receiveDeviceReply(QString dev_name, QByteArray bytes);
    bool checkSnapshotInfo(QByteArray bytes) { return checkSnapshotData(bytes); }
    bool checkSnapshotData(QByteArray bytes);
    void recvSnapshotData(QByteArray &out) { snapshotData(out); }
    void snapshotData(QByteArray &out);
    // Leaves suppressSync off; a caller that needs it on uses applySnapshotData directly.
    void sendSnapshotData(QByteArray bytes) { applySnapshotData(bytes, false); }
    void applySnapshotData(QByteArray bytes, bool suppressSync);

    QString mixerString() const;
    void closeChildPlugin();

    KeyValue::DataModel *dataModel() const { return model; }
    PirraController *protocol() const { return controller; }
    TavroPlugin *childPlugin() const { return child; }
    QTimer *levelPollTimer() { return &levelPoll; }

    // Interval between level requests, counted from the latest one, because each request restarts
    // the timer.
    static constexpr int levelPollMs = 9500;

signals:
    // Carries user edits only. Redraws block the widgets' signals, so values coming from the model
    // are not sent back as edits.
    void UiDataChanged(QString key, QVariant data);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void handleOpenChildPlugin(TavroPluginFactory *factory);
    void handleSendPelkoMessage(QByteArray message);
    void request_close();
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui();
    void update_meters();
    void helper_meter_led(VmLED *led, uchar value);
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev, QByteArray bytes);
    void queryAudioLevels();
    void on_tabWidget_currentChanged(int) { }
    // The on_ slots are bound by name when the form is set up, so renaming a widget or a slot
    // breaks the link without a compile error.
    void on_phantom_power_1_pushButton_clicked(bool on) { emit UiDataChanged("PP1", on ? 1 : 0); }
    void on_phantom_power_2_pushButton_clicked(bool on) { emit UiDataChanged("PP2", on ? 1 : 0); }
    void on_preamp_gain_1_vmdial_parametersChanged();
    void on_preamp_gain_2_vmdial_parametersChanged();
    void on_mute_1_pushButton_clicked(bool on) { emit UiDataChanged("IM1", on ? 1 : 0); }
    void on_mute_2_pushButton_clicked(bool on) { emit UiDataChanged("IM2", on ? 1 : 0); }
    void on_mute_pelko_in_pushButton_clicked(bool on) { emit UiDataChanged("IM3", on ? 1 : 0); }
    void on_mute_pelko_out_pushButton_clicked(bool on) { emit UiDataChanged("OM1", on ? 1 : 0); }
    // Turning any one mixer dial sends all six values, since the mix is a single item.
    void on_mic_line_1_tx_1_vmdial_parametersChanged() { emitMixer(); }
    void on_mic_line_1_tx_2_vmdial_parametersChanged() { emitMixer(); }
    void on_mic_line_2_tx_1_vmdial_parametersChanged() { emitMixer(); }
    void on_mic_line_2_tx_2_vmdial_parametersChanged() { emitMixer(); }
    void on_pelko_in_tx_1_vmdial_parametersChanged() { emitMixer(); }
    void on_pelko_in_tx_2_vmdial_parametersChanged() { emitMixer(); }
    // Values below 60 are sent as 0: 59 gives 0, 60 gives 60.
    void on_inactivity_timeout_spinBox_valueChanged(int v) { emit UiDataChanged("AMT", v > 59 ? v : 0); }
    // The same scheme with a threshold of 10: 9 gives 0, 10 gives 10.
    void on_idle_timeout_spinBox_valueChanged(int v) { emit UiDataChanged("LPT", v > 9 ? v : 0); }
    void on_en_status_leds_checkBox_clicked(bool on) { emit UiDataChanged("LED", on ? 1 : 0); }
    void on_en_multicast_control_checkBox_clicked(bool on) { emit UiDataChanged("CMM", on ? 1 : 0); }
    void on_multicast_control_apply_pushButton_clicked();
    void on_en_multicast_pelko_response_checkBox_clicked(bool on) { emit UiDataChanged("AMM", on ? 1 : 0); }
    void on_multicast_pelko_response_apply_pushButton_clicked();
    void on_multicast_metering_apply_pushButton_clicked();
    void on_factory_reset_pushButton_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void emitMixer() { emit UiDataChanged("MIX", mixerString()); }
    void startQueryStateMachine();
    void updateLockIndicators();
    void updateParamLockState();

    Ui::Pirra_MainWindow *ui;
    VelmarSamplePlugin *plugin;
    Pirra::DerivedStateMachine *queryMachine = nullptr;
    // True until a device has been seen; it makes the initial query run once.
    bool firstDeviceChange = true;
    // False from the start of a query to its end; device changes leave the parameter lock alone
    // meanwhile.
    bool queryDone = false;
    // Shared with the controller, so it has to be created first.
    KeyValue::DataModel *model = nullptr;
    PirraController *controller = nullptr;
    // Becomes null by itself if the panel is destroyed elsewhere, so the checks for an open child
    // stay valid.
    QPointer<TavroPlugin> child;
    QTimer levelPoll;
};
