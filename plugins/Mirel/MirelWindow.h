/*
 * Declares the Qt main window base on which a model's panel is built, with the device's data, the
 * settings traffic and the slots for the shared controls in one class. Incoming messages enter
 * through the receive functions and handler slots, while user input enters through the on_* slots.
 * The derived window owns the generated form, and this class reaches the widgets only through the
 * pointers in ui. The Bluetooth window adds slots for its own controls and hands their work back
 * to sendSettings(), confirmAndQueue() and showSignal().
 */
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include "ChannelConfigTableWidget.h"
#include "DataModel.h"
#include "MirelProtocol.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTableWidgetItem;
class QTimer;
class TavroPlugin;
class VmLED;

namespace BtPairingAscii {
class BtPriorityPairingDialog;
}

namespace Mirel {

class DerivedStateMachine;

// The window source of both display units; a model's window builds its form and then calls
// setupWindow(). What differs between the models is in the Variant.
class PanelWindow : public QMainWindow, public ChannelTableHost
{
    Q_OBJECT

public:
    PanelWindow(TavroPlugin *plugin, const Variant &variant);
    // A derived destructor runs first, so the Bluetooth window's form struct is already deleted
    // here. The widgets still exist, because they are children of the window and go later, in the
    // QWidget destructor.
    ~PanelWindow() override;

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);

    bool checkSnapshotInfo(QByteArray file);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);
    void applyPresetValue(QString key, QString value, int row);

    void requestSettings();
    void requestChannelConfig();
    void sendChannelConfig();
    // The three Bluetooth radio slots call this without arguments. Qt emits clicked() after the
    // button has changed, and emits it again for a radio button that was already checked, so a
    // repeated click calls this again.
    void sendSettings();

    const Variant &variant() const { return model; }
    const DataModel &dataModel() const { return data; }
    QMessageBox *waitNoticeBox() const { return waitNotice; }
    TavroPlugin *panelPlugin() const { return plugin; }
    // The device's MCU version is not below text.
    bool reaches(const char *text) const;

    // ChannelTableHost
    bool findDanteDevice(const QString &name, QStringList *txChannels) const override;
    QString ownDeviceName() const override;
    bool stereoPairing() const override;
    void showDropRefusal(const QString &text) override;

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void queryDevice();
    void setupLockStates();
    void handleLockStates();
    void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void updateChannelRowLabels();

    // setupUi() connects slots named on_<object>_<signal> by name, inherited ones included.
    // Renaming a slot here or a widget in the form breaks the connection at run time, not at
    // compile time.
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void on_lockp_checkBox_clicked(bool checked);
    // Unlike clicked(), valueChanged() also fires when code moves the slider to a new value.
    void on_button_brightness_valueChanged(int value);
    void on_display_brightness_valueChanged(int value);
    void on_all_input_checkBox_clicked(bool checked);
    void on_usb_mode_checkBox_clicked(bool checked);
    void on_line_mode_checkBox_clicked(bool checked);
    void on_stereo_checkBox_clicked(bool checked);
    void on_dante_tx_audio_checkBox_clicked(bool checked);
    void on_user_access_checkBox_clicked(bool checked);
    void on_front_panel_lock_checkBox_clicked(bool checked);
    void on_sleep_spinBox_valueChanged(int value);
    void on_security_lockout_en_checkBox_clicked(bool checked);
    void on_security_lockout_timeout_spinBox_valueChanged(int value);
    // Qt emits itemChanged() for edits made by code as well as by the user, so a cell write inside
    // this slot re-enters it unless signals are blocked.
    void on_channel_config_tableWidget_itemChanged(QTableWidgetItem *item);
    void on_channel_config_tableWidget_itemClicked(QTableWidgetItem *item);
    void on_clear_channel_config_pushButton_clicked();
    void on_apply_ch_config_pushButton_clicked();

protected:
    // Cannot run from the base constructor, since the form's widgets exist only after the derived
    // constructor has called setupUi().
    void setupWindow();
    void resizeEvent(QResizeEvent *event) override;

    // Mirel-BT
    void handle_signal_strength_timeout();
    void showSignal(int dBm);
    // A warning box; Ok queues command on the get queue.
    void confirmAndQueue(
        const QString &text, const QString &informative, const QByteArray &command);

    // A raw pointer does not show that the plugin has gone, so the Bluetooth window copies it into
    // a QPointer before a question that runs an event loop.
    TavroPlugin *plugin = nullptr;
    QTimer *signalStrengthTimer = nullptr;

    struct Widgets
    {
        QWidget *centralwidget = nullptr;
        QWidget *plugin_frame = nullptr;
        QStatusBar *statusbar = nullptr;
        QLabel *dev_model = nullptr;
        QLabel *dev_name = nullptr;
        QLabel *dev_ip = nullptr;
        QLabel *dev_mac = nullptr;
        QPushButton *danteLock_image = nullptr;
        QLabel *danteLock_image_label = nullptr;
        QCheckBox *lockp_checkBox = nullptr;
        QCheckBox *identify_checkBox = nullptr;
        ChannelConfigTableWidget *table = nullptr;
        QSlider *button_brightness = nullptr;
        QSlider *display_brightness = nullptr;
        QLabel *button_brightness_label = nullptr;
        QLabel *display_brightness_label = nullptr;
        // The empty braces set each entry to null.
        QAbstractButton *modeSwitch[SwitchCount] = {};
        QRadioButton *radioButton_bluetooth_off = nullptr;
        QSpinBox *sleep_spinBox = nullptr;
        QWidget *sleepCaption = nullptr;
        QCheckBox *security_lockout_en_checkBox = nullptr;
        QLabel *security_lockout_label = nullptr;
        QSpinBox *security_lockout_timeout_spinBox = nullptr;
        QSpinBox *bt_sig_spinBox = nullptr;
        VmLED *bt_sig_good_vmled = nullptr;
        VmLED *bt_sig_avg_vmled = nullptr;
        VmLED *bt_sig_bad_vmled = nullptr;
        QPushButton *pairing_priority_pushButton = nullptr;
    } ui;

private:
    void beginBatch();
    void endBatchIfDone();
    bool sleepByteSent() const;
    Settings settingsFromControls() const;
    void setBrightness(QSlider *slider, QLabel *label, int value);
    void setModeControls(int mode);
    void setRowEnabled(int row, bool on);
    ChannelConfig rowConfig(int row) const;
    void setCellText(int row, int column, const QString &text);

    // Held by reference, not copied, so the Variant passed in must outlive the window.
    const Variant &model;
    // Becomes null by itself when the state machine is destroyed, so test it before use.
    QPointer<DerivedStateMachine> stateMachine;
    BtPairingAscii::BtPriorityPairingDialog *pairingDialog = nullptr;
    DataModel data;
    QMessageBox *waitNotice = nullptr;
    bool firstDeviceChange = true;
    bool queryDone = false;
    int chCfgSent = 0;
    int chCfgDone = 0;
};

} // namespace Mirel
