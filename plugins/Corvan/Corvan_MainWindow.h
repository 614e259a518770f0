/*
 * Declares the window that joins the stored device state, the commands sent to change it and the
 * widgets that show it. Edits enter through slots, become byte commands and go out through
 * queueSet, with registerSetConfirmation called for the path first. State travels the other way
 * through the refresh methods and through signals such as dataChanged and meteringLevels, which
 * the mixer dialog connects to while it is open. The matrix mixer differs from a plain edit: its
 * slot writes the change into m_data at once and mixerTimer delays the sending, so a burst of
 * edits becomes one transfer.
 */
#pragma once

#include "CorvanDataModel.h"
#include "DerivedStateMachine.h"
#include "JsonReplyDispatcher.h"
#include "TavroPlugin.h"
#include "VmCmdStr.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

// Forward declarations are enough for classes used here only through pointers. VmCmdStr needs its
// full header, because its nested type s_Data appears in the slot signatures.
class OxlenAES67_Page;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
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
    // The quint8 key is held beside the name, so a position in this list and the key at that
    // position are separate numbers; convert between them through the list.
    static const QList<QPair<quint8, QString>> usbModeNames;
    static const QStringList ptpStateNames;

    // Hands out the live store, not a copy. A change made through the reference emits nothing, so
    // the caller has to see to it that open views are updated.
    corvan::DataModel &data() { return m_data; }
    JsonReplyDispatcher &dispatcher() { return m_dispatcher; }
    // Yields null before a machine is assigned and again after it is destroyed, because the member
    // is a QPointer. Test the result at each use.
    DerivedStateMachine *queryMachine() const { return m_queryMachine; }
    bool queryFinished() const { return m_queryFinished; }

    // Registers the confirmation handler of a set path before its command is queued: the
    // store's patch, or the action of the path (reboot and close, re-read, close).
    void registerSetConfirmation(const QString &path);

signals:
    // Carries no payload: a receiver reads what it needs from the store, so the store must be up
    // to date before this is emitted.
    void dataChanged();
    void flexIO(int ch, int type);
    void usbMode(int ch, int type);
    void meteringLevels(QByteArray bytes);
    // Has the same pair type that onUiDspToneGenChanged takes, but runs in the opposite direction,
    // from the window to the mixer dialog.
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
    // This and the similar names below follow the on_<object>_<signal> pattern that Qt's
    // connectSlotsByName matches. Renaming a widget or a slot on one side only still compiles, but
    // the match is lost at run time.
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void updatePluginStatus(QString msg, bool highlight);
    void onDataChanged();
    void request_level_msgs();
    void onStatusPoll();
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void on_daisy_chain_power_checkBox_clicked(bool checked);
    // textChanged is emitted for setText as well as for typing, so filling the field from device
    // state also fires it unless signals are blocked.
    void on_device_name_lineEdit_textChanged(const QString &text);
    void on_device_name_lineEdit_editingFinished();
    void on_device_name_apply_pushButton_clicked();
    void on_audio_ip_apply_static_checkBox_clicked(bool checked);
    void on_control_ip_apply_static_checkBox_clicked(bool checked);
    // editingFinished comes on Return or when the field loses focus. With a validator or input
    // mask it comes only for acceptable input, so a half-typed address may not get here.
    void on_audio_ip_address_lineEdit_editingFinished();
    void on_audio_ip_netmask_lineEdit_editingFinished();
    void on_audio_ip_gateway_lineEdit_editingFinished();
    void on_audio_apply_ip_pushButton_clicked();
    void on_control_ip_address_lineEdit_editingFinished();
    void on_control_ip_netmask_lineEdit_editingFinished();
    void on_control_ip_gateway_lineEdit_editingFinished();
    void on_control_apply_ip_pushButton_clicked();
    void on_control_port_switch_radioButton_clicked(bool checked);
    void on_control_port_vlan_radioButton_clicked(bool checked);
    // currentIndexChanged also fires when code selects an entry or fills an empty box, not just on
    // a user's choice. The same holds for the other combo box slots and for the spin box's
    // valueChanged.
    void on_qos_mode_comboBox_currentIndexChanged(int index);
    void on_ptp_clock_domain_spinBox_valueChanged(int value);
    void handleOxlenAesPage_ptp_clock_domain_changed(int domain);
    void on_factory_reset_pushButton_clicked();
    void on_flexio_3_input_radioButton_clicked(bool checked);
    void on_flexio_3_output_radioButton_clicked(bool checked);
    void on_flexio_4_input_radioButton_clicked(bool checked);
    void on_flexio_4_output_radioButton_clicked(bool checked);
    void on_usb_mode_comboBox_currentIndexChanged(int index);
    // Receives no checked flag, unlike most check box slots here, so the new state has to be read
    // from the widget.
    void on_usb_mode_aec_checkBox_clicked();
    void on_usb_mode_telephony_checkBox_clicked();
    // Inputs 1 to 4 each have the same eight slots, because a connection made by name passes on
    // the signal's arguments but not which widget sent it. Note the mixed prefixes: the binary
    // message check box is input_N, the other widgets are in_N. A change for one input normally
    // has to be repeated in the other three groups.
    void on_in_1_mode_comboBox_currentIndexChanged(int index);
    void on_in_1_digital_comboBox_currentIndexChanged(int index);
    void on_input_1_binary_msg_mode_checkBox_clicked(bool checked);
    // Matching by name also compares the argument types as written, so VmCmdStr::s_Data has to be
    // spelled the same way in the editor's signal.
    void on_in_1_digital_high_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_in_1_digital_low_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_in_1_IP_lineEdit_editingFinished();
    void on_in_1_port_lineEdit_editingFinished();
    void on_in_1_apply_settings_pushButton_clicked();
    void on_in_2_mode_comboBox_currentIndexChanged(int index);
    void on_in_2_digital_comboBox_currentIndexChanged(int index);
    void on_input_2_binary_msg_mode_checkBox_clicked(bool checked);
    void on_in_2_digital_high_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_in_2_digital_low_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_in_2_IP_lineEdit_editingFinished();
    void on_in_2_port_lineEdit_editingFinished();
    void on_in_2_apply_settings_pushButton_clicked();
    void on_in_3_mode_comboBox_currentIndexChanged(int index);
    void on_in_3_digital_comboBox_currentIndexChanged(int index);
    void on_input_3_binary_msg_mode_checkBox_clicked(bool checked);
    void on_in_3_digital_high_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_in_3_digital_low_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_in_3_IP_lineEdit_editingFinished();
    void on_in_3_port_lineEdit_editingFinished();
    void on_in_3_apply_settings_pushButton_clicked();
    void on_in_4_mode_comboBox_currentIndexChanged(int index);
    void on_in_4_digital_comboBox_currentIndexChanged(int index);
    void on_input_4_binary_msg_mode_checkBox_clicked(bool checked);
    void on_in_4_digital_high_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_in_4_digital_low_vmcmdstr_dataChanged(VmCmdStr::s_Data data);
    void on_in_4_IP_lineEdit_editingFinished();
    void on_in_4_port_lineEdit_editingFinished();
    void on_in_4_apply_settings_pushButton_clicked();
    void on_logic_out_1_pushButton_clicked();
    void on_logic_out_2_pushButton_clicked();
    void on_logic_out_3_pushButton_clicked();
    void on_logic_out_4_pushButton_clicked();
    void on_logic_out_5_pushButton_clicked();
    void on_logic_out_6_pushButton_clicked();
    void on_logic_out_7_pushButton_clicked();
    void on_logic_out_8_pushButton_clicked();
    void on_usb_connection_event_en_checkBox_clicked(bool checked);
    // toggled fires on both switching on and switching off, and for setChecked too. In an
    // exclusive group, choosing another button arrives here with checked false, so one slot can
    // cover both choices.
    void on_usb_connection_local_radioButton_toggled(bool checked);
    void on_usb_connection_event_ip_lineEdit_editingFinished();
    void on_usb_connection_event_port_lineEdit_editingFinished();
    void on_usb_telephony_event_en_checkBox_clicked(bool checked);
    void on_usb_telephony_local_radioButton_toggled(bool checked);
    void on_usb_telephony_event_ip_lineEdit_editingFinished();
    void on_usb_telephony_event_port_lineEdit_editingFinished();
    void on_usb_events_apply_pushButton_clicked();

    // Nine dialogs, each with a Clicked slot to open it, a Closed slot to dismiss it and a form
    // pointer below. The mixer pair shows the cycle: the first click builds the form, further
    // clicks raise it, and closing resets the pointer so the next click builds a new one.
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

    // The two EQ dialogs' band changes as set commands.
    void onUiDspAnalogInEqChange(QPair<int, QPair<int, QVariant>> change);
    void onUiDspAnalogOutEqChange(QPair<int, QPair<int, QVariant>> change);
    // Strip dialog edits to set commands (Corvan_DspStrips.cpp).
    void onUiDspAnalogInStripChange(QPair<int, QPair<int, QVariant>> change);
    void onUiDspNetRxStripChanged(QPair<int, QPair<int, QVariant>> change);
    void onUiDspUsbInStripChanged(QPair<int, QPair<int, QVariant>> change);
    void onUiDspAnalogOutStripChange(QPair<int, QPair<int, QVariant>> change);
    void onUiDspNetTxStripChanged(QPair<int, QPair<int, QVariant>> change);
    void onUiDspUsbOutStripChanged(QPair<int, QPair<int, QVariant>> change);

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

    // Logic inputs and outputs.
    QByteArray buildLogicInSet(int input, int mode, int trigger, const QString &riseData, const QString &fallData,
        const QString &ip, int port);
    void applyLogicInput(int input);
    void applyInputMode(int input);
    void updateInputEnables(int input);
    void logicInToScreen(const QJsonObject &entry, int input);
    void refreshLogicInputs();
    void toggleLogicOut(int output);
    void resetLogicOutPortModes();
    void sendTelephonyPortConfig();
    static QJsonObject bytesToJson(const QByteArray &bytes);

    // USB and telephony events, status.
    int eventIndex(const QString &trigger) const;
    int telephonyPortIndex() const;
    QJsonObject buildUsbConnectEvent();
    QJsonObject buildUsbDisconnectEvent();
    QJsonObject buildPhoneOffHookEvent();
    QJsonObject buildPhoneOnHookEvent();
    QJsonObject buildPrivacyMuteEvent();
    QJsonObject buildPrivacyUnmuteEvent();
    void usbConnectionEventsToScreen();
    void telephonyEventsToScreen();
    void statusToScreen();
    bool confirmNetworkReboot();

    // The matrix mixer and its tone generator (Corvan_Mixer.cpp), preset files and device
    // presets (Corvan_Snapshot.cpp).
public slots:
    void onUiDspToneGenChanged(QPair<int, QVariant> value);
    // The pair nests as ((input, output), (item, value)). For example ((14, 2), (0, -10)) sets the
    // crosspoint of input 14 and output 2 to -10 dB; an item other than 0 is ignored.
    void onUiDspMatrixChanged(QPair<QPair<int, int>, QPair<int, QVariant>> change);
    // Sends both complete blocks, not just the last edit. It stops the timer itself, so it can
    // also be called directly to send without waiting.
    void handle_mixer_changed();

public:
    // Holds 15 names, and the output list 14, while the stored matrix is 29 by 28. The list sizes
    // must not be used to compute offsets into the mixer block.
    static const QStringList mixerInputLabels;
    static const QStringList mixerOutputLabels;
    bool checkSnapshotInfo(const QByteArray &document);
    // The result goes into the caller's array through the reference. With a void return, a failure
    // cannot be reported by the return value.
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray document);
    void applySnapshotSection(QString section, QString text);
    void sendStoredSet(QJsonObject entry);
    void storePreset(int n);
    void recallPreset(int n);

protected:
    // Called by Qt, also around the first showing and not just when the user drags the frame, so
    // it must cope with members that are still null.
    void resizeEvent(QResizeEvent *event) override;

private:
    // changed defaults to false; the mixer and tone generator senders pass true.
    void queueSet(const QByteArray &bytes, bool changed = false);
    void applyPort(bool audio);
    void portFieldFinished(bool audio, QLineEdit *field, bool allowZero);
    void updatePortApply(bool audio);
    void setFlexMode(int channel, bool input);
    QJsonObject buildEvent(const QString &trigger, bool telephonyGroup, VmCmdStr *editor, const QString &localData);
    void showEventEditor(VmCmdStr *editor, const QJsonObject &entry);
    void showRemoteEvent(bool telephonyGroup, const QJsonObject &entry, VmCmdStr *editor);
    void invalidDestinationBox(QLineEdit *field);
    void restartQuery();
    void syncTxStreamTree();
    void showNetwork(const QJsonObject &stored, QCheckBox *isStatic, QLineEdit *address, QLineEdit *gateway,
        QLineEdit *netmask);

    // Held by value, so its address stays fixed for the window's life, and the open mixer dialog
    // relies on that for its block pointer. Members are destroyed in reverse order, which makes
    // this the last one to go, but child widgets still parented to the window are deleted later
    // still and must not touch it from their destructors.
    corvan::DataModel m_data;
    JsonReplyDispatcher m_dispatcher;
    // Has no initialiser, so the constructor must set it before anything reads it. The form class
    // is not a QObject, so no parent deletes it.
    Ui::Corvan_MainWindow *ui;
    TavroPlugin *plugin;
    // A QPointer clears itself when the machine is deleted, where a raw pointer would be left
    // dangling.
    QPointer<DerivedStateMachine> m_queryMachine;
    OxlenAES67_Page *aes67Page = nullptr;
    bool firstDeviceChange = true;
    bool m_queryFinished = false;
    bool poePassthroughEnabled = false;
    // Set by the close sequence: only its own acknowledged identify-off closes the panel.
    bool closeRequested = false;
    QStringList qmlErrors;

    // For the mixer, null means that the dialog is not open. The pointers are typed QWidget and
    // its slots cast back with static_cast, which checks nothing, so store only the matching form
    // class in each.
    QWidget *analogInGainForm = nullptr;
    QWidget *analogInEqForm = nullptr;
    QWidget *netRxForm = nullptr;
    QWidget *usbInForm = nullptr;
    QWidget *matrixMixerForm = nullptr;
    QWidget *analogOutEqForm = nullptr;
    QWidget *analogOutGainForm = nullptr;
    QWidget *netTxForm = nullptr;
    QWidget *usbOutForm = nullptr;

    // These lists do not own their widgets: clearing one deletes nothing, and deleting a widget
    // leaves its pointer behind in the list.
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
    // Restarted by each accepted crosspoint edit. With the 250 ms delay, edits at 0, 100 and 200
    // ms lead to one transfer at about 450 ms.
    QTimer mixerTimer;
    QTimer statusTimer;
    // The event list as this Apply allocates it; the store changes on the device's OK.
    QJsonArray eventsWorking;
    // An empty array cannot tell "no list yet" from "a list without events", so validity has its
    // own flag.
    bool eventsWorkingValid = false;
};
