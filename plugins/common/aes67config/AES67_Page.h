/*
 * Declares the tab's widget and the slots its form drives. Slots spelled on_object_signal fit the
 * pattern that Qt's connectSlotsByName matches against object names, so renaming a form object or
 * a slot alone breaks the link without a compile error. Slots named otherwise, such as the pilot
 * tone timer handlers, need an explicit connect. The public methods are the way in for the owning
 * window, and the signals are the way out.
 */
#pragma once

#include <QModelIndex>
#include <QString>
#include <QWidget>

class AES67Device;
class QTimer;
class TavroPlugin;
// Only declared here: code that reaches through form() must include AES67_PageForm.h for the full
// type.
class Ui_AES67_Page;

// The AES67 tab of the analog-family windows: shows the bound device's AES67 configuration
// as the host's record holds it and changes it with binary configuration messages on the
// plug-in's AES67 queue; network settings and reboot go as ASCII commands.
class AES67_Page : public QWidget
{
    Q_OBJECT

public:
    AES67_Page(QWidget *holder, TavroPlugin *plugin, QWidget *parent = nullptr);
    ~AES67_Page() override;

    void updateFromDevice(QString devName);
    void loadDeviceConfig();
    void handleAes67Status(QString devName, QByteArray datagram);
    void setDeviceName(QString name);
    void setNetworkConfig(QString mode, QString address, QString netmask, QString gateway);
    void setRxChannelMute(int channel, bool muted);
    void markConfigOutOfDate();
    void sendPilotTone();
    void setTxControlsDisabled(bool disabled);

    // The RX table gets from its page to the device list and the bound device through this, and
    // copes with a null result.
    TavroPlugin *tavroPlugin() const { return plugin; }
    Ui_AES67_Page *form() const { return ui; }

signals:
    void muteRxChan(int channel, bool muted);
    void requestClose();
    void requestRefresh();
    void metersEnabled(bool on);

public slots:
    void handlePluginRefreshButtonClicked(bool checked);
    // QAbstractButton::clicked comes from user clicks and not from setChecked, so ticking the box
    // from code does not run this slot.
    void on_meter_enable_checkBox_clicked(bool checked);
    void on_rx_stream_apply_pushButton_clicked(bool checked);
    void on_rx_stream_clear_all_pushButton_clicked(bool checked);
    void on_tx_stream_enable_checkBox_clicked(bool checked);
    // Unlike clicked, valueChanged also fires when code moves the slider with setValue.
    void on_tone_freq_horizontalSlider_valueChanged(int value);
    void on_tone_vol_horizontalSlider_valueChanged(int value);
    void handle_pilot_tone_freq_timer_signal();
    void handle_pilot_tone_vol_timer_signal();
    void on_tone_disable_checkBox_clicked(bool checked);
    void on_pilot_tone_freq_lineEdit_editingFinished();
    void on_pilot_tone_vol_lineEdit_editingFinished();
    void on_qos_mode_comboBox_currentIndexChanged(int index);
    // textEdited reports typing only; filling the field with setText does not arrive here.
    void on_device_name_lineEdit_textEdited(QString text);
    void on_device_name_lineEdit_editingFinished();
    void on_ip_apply_static_checkBox_clicked(bool checked);
    void on_ip_address_lineEdit_editingFinished();
    void on_ip_netmask_lineEdit_editingFinished();
    void on_ip_gateway_lineEdit_editingFinished();
    void on_apply_ip_pushButton_clicked(bool checked);
    void handleRowClick(QModelIndex index);
    void handleRxStreamsChanged();
    void reboot_close();
    bool check_tx_stream_config();
    void on_tx_stream_addr_lineEdit_editingFinished();
    void on_tx_stream_port_lineEdit_editingFinished();
    void on_tx_stream_ch1_checkBox_clicked();
    void on_tx_stream_ch2_checkBox_clicked();
    void on_tx_stream_ch3_checkBox_clicked();
    void on_tx_stream_ch4_checkBox_clicked();
    void on_tx_stream_pilot_checkBox_clicked();
    void on_tx_stream_mix12_checkBox_clicked();
    void on_tx_stream_mix34_checkBox_clicked();
    void on_tx_stream_mix_all_checkBox_clicked();

private:
    AES67Device *device() const;
    int factoryRxChannelCount() const;
    int factoryTxChannelCount() const;
    void queue(const QByteArray &message);
    void enableTxControls(bool enabled);
    void enableTxNameAndAddress(bool enabled);
    void resetTxAddress();
    bool txPortAccepted(quint16 *port);
    void enableTxStream(AES67Device *dev, bool checked);
    void checkIpField(QWidget *field);
    bool staticSettingsValid();
    void setDisabledBox(bool checked);
    void withdrawPreviousTxStream();

    Ui_AES67_Page *ui = nullptr;
    TavroPlugin *plugin = nullptr;
    QWidget *holder = nullptr;
    QString address;
    QString netmask;
    QString gateway;
    QTimer *pilotToneFreqTimer = nullptr;
    QTimer *pilotToneVolTimer = nullptr;
    QString lastTxStreamName;
};
