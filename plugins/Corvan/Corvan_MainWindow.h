#pragma once

#include "CorvanDataModel.h"
#include "DerivedStateMachine.h"
#include "JsonReplyDispatcher.h"
#include "TavroPlugin.h"

#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

class OxlenAES67_Page;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class VmCmdStr;
class VmLED;

namespace Ui {
class Corvan_MainWindow;
}

// The control window of the Corvan flex DSP interface: the device state read with JSON, the
// block diagram, the AES67 page and the settings pages.
class Corvan_MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit Corvan_MainWindow(TavroPlugin *plugin);
    ~Corvan_MainWindow() override;

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    void recvAES67Status(QString dev_name, QByteArray datagram);
    static QByteArray jsonToBytes(const QJsonObject &object);

    // The settings file of the plug-in.
    static QString settingsFilePath();
    static const QUrl dspQmlUrl;
    static const QList<QPair<quint8, QString>> usbModeNames;
    static const QStringList ptpStateNames;

    corvan::DataModel &data() { return m_data; }
    JsonReplyDispatcher &dispatcher() { return m_dispatcher; }
    DerivedStateMachine *queryMachine() const { return m_queryMachine; }
    bool queryFinished() const { return m_queryFinished; }

    // Registers the confirmation handler of a set path before its command is queued: the
    // store's patch, or the action of the path (reboot and close, re-read, close).
    void registerSetConfirmation(const QString &path);

signals:
    void dataChanged();
    void flexIO(int ch, int type);
    void usbMode(int ch, int type);
    void meteringLevels(QByteArray bytes);
    void funcGenChanged(QPair<int, QVariant> value);
    void poePlus(bool on);
    void status_logic_in_changed();
    void status_logic_out_changed();
    void status_amp_fault_changed();
    void usb_host_status_changed(QString a, QString b);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void reboot_close();
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void updatePluginStatus(QString msg, bool highlight);
    void onDataChanged();
    void request_level_msgs();
    void onStatusPoll();
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void on_daisy_chain_power_checkBox_clicked(bool checked);

    void onAnalogInGainClicked();
    void onAnalogInEqClicked();
    void onNetRxGainClicked();
    void onUsbInGainClicked();
    void onMatrixMixerClicked();
    void onAnalogOutEqClicked();
    void onAnalogOutGainClicked();
    void onNetTxGainClicked();
    void onUsbOutGainClicked();
    void onAnalogInGainClosed();
    void onAnalogInEqClosed();
    void onNetRxGainClosed();
    void onUsbInGainClosed();
    void onMatrixMixerClosed();
    void onAnalogOutEqClosed();
    void onAnalogOutGainClosed();
    void onNetTxGainClosed();
    void onUsbOutGainClosed();

public:
    void init();
    void startQueryStateMachine();
    void refreshDeviceName();
    void refreshNetworkMode();
    void refreshControlNetwork();
    void refreshAudioNetwork();
    void refreshFlexIo();
    void refreshUsbMode();
    void refreshDaisyPower();
    void refreshLogicOutputs();
    void refreshAudioQos();
    void refreshPtpQos();
    void refreshPtp();
    void refreshFunctionGenerator();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void queueSet(const QByteArray &bytes, bool changed = false);
    void restartQuery();
    void syncTxStreamTree();
    void showNetwork(const QJsonObject &stored, QCheckBox *isStatic, QLineEdit *address, QLineEdit *gateway,
        QLineEdit *netmask);

    corvan::DataModel m_data;
    JsonReplyDispatcher m_dispatcher;
    Ui::Corvan_MainWindow *ui;
    TavroPlugin *plugin;
    QPointer<DerivedStateMachine> m_queryMachine;
    OxlenAES67_Page *aes67Page = nullptr;
    bool firstDeviceChange = true;
    bool m_queryFinished = false;
    bool poePassthroughEnabled = false;
    // Set by the close sequence: only its own acknowledged identify-off closes the panel.
    bool closeRequested = false;
    QStringList qmlErrors;

    QWidget *analogInGainForm = nullptr;
    QWidget *analogInEqForm = nullptr;
    QWidget *netRxForm = nullptr;
    QWidget *usbInForm = nullptr;
    QWidget *matrixMixerForm = nullptr;
    QWidget *analogOutEqForm = nullptr;
    QWidget *analogOutGainForm = nullptr;
    QWidget *netTxForm = nullptr;
    QWidget *usbOutForm = nullptr;

    QList<QWidget *> inEventMsgGroupBoxes;
    QList<QComboBox *> inModeComboBoxes;
    QList<QLabel *> inDigitalLabels;
    QList<QComboBox *> inDigitalComboBoxes;
    QList<QLabel *> inPolarityLabels;
    QList<QComboBox *> inPolarityComboBoxes;
    QList<QCheckBox *> inBinaryMsgModeCheckBoxes;
    QList<QRadioButton *> inUdpRadioButtons;
    QList<QRadioButton *> inTcpRadioButtons;
    QList<QLabel *> inDigitalHighLabels;
    QList<QLabel *> inDigitalLowLabels;
    QList<VmCmdStr *> inDigitalHighCmdStrs;
    QList<VmCmdStr *> inDigitalLowCmdStrs;
    QList<QLineEdit *> inIpLineEdits;
    QList<QLineEdit *> inPortLineEdits;
    QList<QPushButton *> inApplySettingsButtons;
    QList<QWidget *> inLocalWidgets;
    QList<QWidget *> inRemoteWidgets;
    QList<VmLED *> logicOutLeds;

    QTimer levelTimer;
    QTimer mixerTimer;
    QTimer statusTimer;
};
