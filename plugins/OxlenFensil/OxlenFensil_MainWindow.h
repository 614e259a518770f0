#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>

#include "FensilProtocol.h"
#include "JsonReplyDispatcher.h"

class QDialog;
class QLineEdit;
class QMessageBox;
class QQuickView;
class QUdpSocket;
class TavroPlugin;

namespace BtPairingJson {
class BtPriorityPairingDialog;
}
namespace Fensil {
class DerivedStateMachine;
}
namespace Ui {
class OxlenFensil_MainWindow;
}

// The Fensil DSP endpoint's control window. It keeps the device's state as the last reply of
// each device path, reads it all with the start-up query, polls the status, listens to the
// device's level datagrams and shows what the device has confirmed.
class OxlenFensil_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit OxlenFensil_MainWindow(QWidget *parent = nullptr);
    ~OxlenFensil_MainWindow() override;

    // The stored section of one device path.
    QJsonObject &section(Fensil::Section s) { return m_sections[s]; }
    const Fensil::Sections &sections() const { return m_sections; }
    Fensil::DerivedStateMachine *queryMachine() const { return m_queryMachine; }
    bool queryFinished() const { return m_queryFinished; }
    JsonReplyDispatcher &dispatcher() { return m_dispatcher; }
    BtPairingJson::BtPriorityPairingDialog *btPriorityDialog() const { return m_btPriorityDialog; }
    QUdpSocket *meterListener() const { return m_meterListener; }
    QString meterListenerAddress() const { return m_meterListenerAddress; }
    QString meterListenerPort() const { return m_meterListenerPort; }
    QTimer *levelTimer() { return &m_levelTimer; }
    QTimer *statusPollTimer() { return &m_statusPollTimer; }
    QTimer *mixerTimer() { return &m_mixerTimer; }

    // The DSP page: its QML block diagram and the processing forms it opens.
    static const QUrl dspQmlUrl;
    QQuickView *dspView() const { return m_dspView; }
    // The tone generator's stored state to the mixer form: (100, enable), (101, frequency),
    // (102, amplitude).
    void emitToneGenState();

    // Registers the start-up query's get-reply handler of one path (used by its steps).
    void registerQueryHandler(const QString &path);

    void recallPreset(int n);
    void storePreset(int n);
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    void startQueryStateMachine();
    // Preset files: the header check, the writer and the loader.
    bool checkSnapshotInfo(QByteArray file);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);
    void applySnapshotSection(const QString &name, const QString &text);
    static QByteArray jsonToBytes(const QJsonObject &object);
    static QJsonObject jsonObjectFromBytes(const QByteArray &text);

    // Displays: the status (lamps, Bluetooth state, voice-cue validity) and every "/system"
    // setting, written with the controls' signals blocked.
    void updateStatusDisplay();
    void updateSettingsDisplay();
    void setVoiceCueValid(int cue, bool valid);

signals:
    void dataChanged();
    void usbMode(int ch, int type);
    void meteringLevels(QByteArray bytes);
    void funcGenChanged(QPair<int, QVariant> value);
    void usb_host_status_changed(QString volume, QString mute);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void reboot_close();
    void request_close();
    void on_close_pushButton_clicked();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);

    void request_level_msgs();
    void onStatusPoll();
    void onDataChanged();
    void readPendingMulticastMetering();

    void onBtInGainClicked();
    void onBtInGainClosed();
    void onNetRxGainClicked();
    void onNetRxGainClosed();
    void onUsbInGainClicked();
    void onUsbInGainClosed();
    void onMatrixMixerClicked();
    void onMatrixMixerClosed();
    void onBtOutGainClicked();
    void onBtOutGainClosed();
    void onNetTxGainClicked();
    void onNetTxGainClosed();
    void onUsbOutGainClicked();
    void onUsbOutGainClosed();

    void onUiDspBtInStripChange(QPair<int, QPair<int, QVariant>> change);
    void onUiDspNetRxStripChanged(QPair<int, QPair<int, QVariant>> change);
    void onUiDspUsbInStripChanged(QPair<int, QPair<int, QVariant>> change);
    void onUiDspBtOutStripChange(QPair<int, QPair<int, QVariant>> change);
    void onUiDspNetTxStripChanged(QPair<int, QPair<int, QVariant>> change);
    void onUiDspMatrixChanged(QPair<QPair<int, int>, QPair<int, QVariant>> change);
    void onUiDspToneGenChanged(QPair<int, QVariant> value);
    void onUiDspUsbOutStripChanged(QPair<int, QPair<int, QVariant>> change);
    void handle_mixer_changed();

    void on_bt_interface_en_checkBox_clicked(bool checked);
    void on_bt_sig_spinBox_valueChanged(int rssi);
    void on_bt_activate_pairing_pushButton_clicked();
    void on_bt_close_connection_pushButton_clicked();
    void on_bt_clear_pairing_pushButton_clicked();
    void on_bt_priority_pairing_pushButton_clicked();
    void on_bt_disable_pairing_button_checkBox_clicked(bool checked);
    void on_bt_friendly_name_lineEdit_editingFinished();
    void on_bt_apply_friendly_name_pushButton_clicked();
    void on_bt_connection_mode_comboBox_currentIndexChanged(int index);
    void on_bt_audio_bridging_comboBox_currentIndexChanged(int index);
    void on_avrcp_play_pushButton_clicked();
    void on_avrcp_pause_pushButton_clicked();
    void on_avrcp_prev_pushButton_clicked();
    void on_avrcp_next_pushButton_clicked();
    void on_avrcp_vol_dn_pushButton_clicked();
    void on_avrcp_vol_up_pushButton_clicked();

    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void on_factory_reset_pushButton_clicked();
    void on_usb_priority_checkBox_clicked(bool checked);
    void on_usb_audio_mode_comboBox_currentIndexChanged(int index);
    void on_usb_mode_aec_checkBox_clicked(bool checked);
    void on_usb_mode_telephony_checkBox_clicked(bool checked);
    void on_reboot_pushButton_clicked();
    void on_dev_static_ip_checkBox_clicked(bool checked);
    void on_dev_ip_lineEdit_editingFinished();
    void on_dev_netmask_lineEdit_editingFinished();
    void on_dev_gateway_lineEdit_editingFinished();
    void on_dev_network_apply_pushButton_clicked();
    void on_en_multicast_async_notify_checkBox_clicked(bool checked);
    void on_multicast_async_notify_ip_lineEdit_editingFinished();
    void on_multicast_async_notify_port_lineEdit_editingFinished();
    void on_multicast_async_notify_apply_pushButton_clicked();
    void on_multicast_metering_ip_lineEdit_editingFinished();
    void on_multicast_metering_port_lineEdit_editingFinished();
    void on_multicast_metering_apply_pushButton_clicked();

    void on_voice_cue_en_comboBox_currentIndexChanged(int index);
    void helper_load_user_vc_file(QString fileName, QString target, QByteArray data);
    void on_vc_pair_init_load_pushButton_clicked();
    void on_vc_pair_end_load_pushButton_clicked();
    void on_vc_pair_success_load_pushButton_clicked();
    void on_vc_connect_failed_load_pushButton_clicked();
    void on_vc_pair_init_play_pushButton_clicked();
    void on_vc_pair_end_play_pushButton_clicked();
    void on_vc_pair_success_play_pushButton_clicked();
    void on_vc_connect_failed_play_pushButton_clicked();
    void on_vc_pair_init_def_pushButton_clicked();
    void on_vc_pair_end_def_pushButton_clicked();
    void on_vc_pair_success_def_pushButton_clicked();
    void on_vc_connect_failed_def_pushButton_clicked();
    void on_vc_pair_init_en_checkBox_clicked(bool checked);
    void on_vc_pair_end_en_checkBox_clicked(bool checked);
    void on_vc_pair_success_en_checkBox_clicked(bool checked);
    void on_vc_connect_failed_en_checkBox_clicked(bool checked);

public:
    // The port entry check: 1 to 65535, else "Invalid entry" / "Invalid port number" and the
    // focus back in the field.
    // The PC port the device fetches voice cues from (69; tests use their own).
    static quint16 voiceCueTftpPort;
    // The PC's first IPv4 address, not 127.0.0.1, on the interface with this index.

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void queueSet(const QString &path, const QJsonValue &value, bool changed);
    void initDspPage();
    void sendDspSet(const Fensil::DspSet &set);
    void sendStripChange(Fensil::DspBlock block, const QPair<int, QPair<int, QVariant>> &change);
    // The stored matrix is this query's and whole: only then is an edit kept and sent.
    bool mixerCurrent() const;
    // The forms take the device's USB mode as they open, not only at the next settings display.
    int usbModeType() const;
    void closeForm(QDialog *&form);
    void enterQuerying();
    void applyMeteringListener(const QString &address, const QString &port);
    void dropMeteringListener();
    void noteRefusedReply(const QByteArray &bytes);
    // A setting: its reply handler stores the confirmed value, then the settings display runs.
    void sendSetting(const QString &path, const QJsonValue &value, std::function<bool(const QJsonObject &)> store,
        bool display = true);
    void sendControl(const QString &path);
    void checkIpField(QLineEdit *field);
    void checkPortField(QLineEdit *field);
    int runCentred(QMessageBox &box);
    void loadDefaultCue(int cue);
    void loadUserCue(int cue);
    void setCueEnable(int cue, bool checked);
    void playCue(int cue);
    void queuePresetSet(const QString &path, const QJsonValue &value);
    void presetSetAnswered(const QString &path);
    bool presetSetInHand() const;
    void endPresetLoad();

    // The set-reply handlers of the close and preset paths.
    static void handleCloseIdentifyReply(OxlenFensil_MainWindow *window, const QJsonObject &reply);
    static void handlePresetReply(OxlenFensil_MainWindow *window, const QJsonObject &reply);

    Fensil::Sections m_sections;
    JsonReplyDispatcher m_dispatcher;
    Ui::OxlenFensil_MainWindow *ui;
    TavroPlugin *m_plugin = nullptr;
    Fensil::DerivedStateMachine *m_queryMachine = nullptr;
    bool m_firstDeviceChange = true;
    bool m_queryFinished = false;
    QString m_lastBtFriendlyName;
    QTimer m_levelTimer;
    QTimer m_finishRetry;
    QTimer m_statusPollTimer;
    QTimer m_mixerTimer;
    QQuickView *m_dspView = nullptr;
    QDialog *m_btInForm = nullptr;
    QDialog *m_netRxForm = nullptr;
    QDialog *m_usbInForm = nullptr;
    QDialog *m_mixerForm = nullptr;
    QDialog *m_btOutForm = nullptr;
    QDialog *m_netTxForm = nullptr;
    QDialog *m_usbOutForm = nullptr;
    QString m_meterListenerAddress;
    QString m_meterListenerPort;
    QUdpSocket *m_meterListener = nullptr;
    BtPairingJson::BtPriorityPairingDialog *m_btPriorityDialog = nullptr;
    // The mixer rows of the running query that the device has answered, one bit per row; the
    // query is finished only when all seven are in, so a re-query never goes Ready on the rows
    // of the one before.
    int m_mixerRowsAsked = 0;
    int m_mixerRowsAnswered = 0;
    // Set by the close path until its identify-off is answered or refused: only that answer
    // closes the window.
    bool m_closePending = false;
    // The paths of a preset load's sets still to be answered, in sending order; the answer to
    // the last, accepted or refused, ends the load.
    QQueue<QString> m_presetPending;
};
