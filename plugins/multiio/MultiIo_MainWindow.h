/*
 * Holds the state and the interface logic shared by the builds of one device panel. Device and
 * snapshot bytes enter through public methods, replies are kept in one JSON object per topic, and
 * slots take the user's edits. Construction has two steps, because the widgets belong to a form
 * that the derived class builds after this base exists: the pointers in c, m_control and m_audio
 * start as null and mean nothing before that form is there. A start-up query has its own state
 * machine, and queryDone reports its flag.
 */
#pragma once

#include "DerivedStateMachine.h"
#include "JsonReplyDispatcher.h"
#include "MultiIoStrip.h"
#include "TavroPlugin.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

// These classes live outside multiio. Declared inside the namespace, the same names would
// introduce new, unrelated types.
class OxlenAES67_Page;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;

namespace multiio {

class AnalogInGainForm;
class AnalogOutGainForm;

// What differs between the builds of the multi-I/O window.
struct Build
{
    quint8 channels;
    // Copying a Build copies only this pointer, so the text must outlive the window, as a string
    // literal does.
    const char *model;
};

// The window of the multi-I/O AES67 panels. Each build's window derives from it, builds its own
// form on it (the object names are the same in every form) and then calls finishConstruction.
class MultiIo_MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MultiIo_MainWindow(TavroPlugin *plugin, const Build &build);
    ~MultiIo_MainWindow() override;

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    void recvAES67Status(QString dev_name, QByteArray bytes);
    void recallPreset(int n);
    void storePreset(int preset);
    void recvSnapshotData(QByteArray &out);
    bool checkSnapshotInfo(const QByteArray &bytes);
    void sendSnapshotData(QByteArray bytes);
    void applySnapshotSection(const QString &name, const QString &text);
    void sendStoredSet(const QJsonObject &stored);

    // The start-up query stores the whole reply of a path under it.
    void storeQueryReplies(const QString &path);
    QJsonObject *storedReply(const QString &path);
    bool queryDone() const { return m_queryDone; }
    // Null once the machine has been deleted, because m_queryMachine is a QPointer; test the
    // result before use.
    DerivedStateMachine *queryMachine() const { return m_queryMachine; }
    OxlenAES67_Page *aesPage() const { return m_aesPage; }
    AnalogInGainForm *inputForm() const { return m_inputForm; }
    AnalogOutGainForm *outputForm() const { return m_outputForm; }
    JsonReplyDispatcher &dispatcher() { return m_dispatcher; }
    TavroPlugin *plugin() const { return m_plugin; }

    static QJsonObject jsonFromBytes(const QByteArray &bytes);
    static QByteArray compactJson(const QJsonObject &object);

signals:
    void dataChanged();
    // The namespace is spelled out because moc records the parameter type as written, and
    // string-based connects and queued delivery look the type up under that text.
    void meterType(multiio::e_meter_type type);
    void meteringLevels(QByteArray bytes);
    void muteAll(bool on);
    void poePlus(bool on);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void request_level_msgs();
    void onUiAnalogInStripChange(multiio::ChannelEdit edit);
    void onUiAnalogOutStripChange(multiio::ChannelEdit edit);
    void reboot_close();
    void onStatusPoll();
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool on);
    void on_refresh_pushButton_clicked();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void onDataChanged();
    void handleOxlenAesPage_ptp_clock_domain_changed();
    // QComboBox emits currentIndexChanged for changes made by code as well as by the user, and
    // with -1 when no entry is selected. The spin box's valueChanged likewise follows setValue.
    void on_qos_mode_comboBox_currentIndexChanged(int index);
    void on_ptp_clock_domain_spinBox_valueChanged(int value);
    void on_device_name_lineEdit_editingFinished();
    void on_device_name_apply_pushButton_clicked();
    void on_device_name_lineEdit_textChanged(QString text);
    // Unlike the change signals above, clicked comes from a click and not from setChecked, so code
    // can update the box from a reply without reaching this slot.
    void on_control_ip_apply_static_checkBox_clicked(bool checked);
    void on_control_ip_address_lineEdit_editingFinished();
    void on_control_ip_netmask_lineEdit_editingFinished();
    void on_control_ip_gateway_lineEdit_editingFinished();
    void on_control_apply_ip_pushButton_clicked();
    void on_audio_ip_apply_static_checkBox_clicked(bool checked);
    void on_audio_ip_address_lineEdit_editingFinished();
    void on_audio_ip_netmask_lineEdit_editingFinished();
    void on_audio_ip_gateway_lineEdit_editingFinished();
    void on_audio_apply_ip_pushButton_clicked();
    void on_factory_reset_pushButton_clicked();
    void on_control_port_switch_radioButton_clicked(bool on);
    void on_control_port_vlan_radioButton_clicked(bool on);
    void on_mute_all_pushButton_clicked();
    void on_unmute_all_pushButton_clicked();
    void on_pre_meter_radioButton_clicked(bool on);
    void on_post_meter_button_radioButton_clicked(bool on);

protected:
    void finishConstruction();
    void resizeEvent(QResizeEvent *event) override;

private:
    // One Ethernet block of the Device Config tab.
    struct Port
    {
        QCheckBox *staticBox;
        QLineEdit *address;
        QLineEdit *netmask;
        QLineEdit *gateway;
        QPushButton *apply;
        // Points at an object that the Port does not own; copies of a Port share it.
        QJsonObject *stored;
        QString path;
    };

    // T cannot be deduced from the name, so a call spells out the widget class, as in
    // control<QLabel>("dev_name").
    template <typename T> T *control(const char *name) const;
    void initUi();
    void queueSet(const QByteArray &bytes);
    void startQueryStateMachine();
    void refreshSequence();
    void setChannelField(QJsonObject *stored, const QJsonObject &reply, const QString &key, int kind);
    void showDeviceName();
    void showNetworkMode();
    void showNetwork(const Port &port);
    void showStatus();
    void setQosModeIndex(int audio);
    void portFieldEdited(const Port &port, QLineEdit *field, bool allowZero);
    void portStaticClicked(const Port &port, bool checked);
    void portApply(const Port &port);
    void networkModeClicked(bool independent);
    void sendIdentify(bool on);

    TavroPlugin *m_plugin;
    Build m_build;
    // This and the JSON objects below start empty. Reading a missing key from an empty QJsonObject
    // yields an undefined value, which converts to a default instead of failing.
    QJsonObject deviceNameData;
    QJsonObject networkModeData;
    QJsonObject ctrlNetworkData;
    QJsonObject aesNetworkData;
    QJsonObject statusData;
    QJsonObject qosData;
    QJsonObject ptpData;
    QJsonObject inputsData;
    QJsonObject outputsData;
    JsonReplyDispatcher m_dispatcher;
    QPointer<DerivedStateMachine> m_queryMachine;
    OxlenAES67_Page *m_aesPage = nullptr;
    bool m_firstDeviceChange = true;
    bool m_queryDone = false;
    // Set by the close sequence: the next acknowledged identify closes the panel.
    bool m_closeRequested = false;
    AnalogInGainForm *m_inputForm = nullptr;
    AnalogOutGainForm *m_outputForm = nullptr;
    QTimer *levelTimer;
    QTimer *statusTimer;
    QTimer *ptpDomainTimer;

    // The members carry the names used in the on_..._clicked style slots above. Such slots are
    // matched by object name when Qt connects them automatically, so renaming one side alone
    // breaks the link.
    struct Controls
    {
        QLabel *dev_name, *dev_ip, *dev_mac, *dev_model;
        QWidget *plugin_frame, *aes_config, *control_port_widget;
        QTabWidget *tabWidget;
        QStatusBar *statusbar;
        QCheckBox *identify_checkBox;
        QLineEdit *device_name_lineEdit, *power_source_lineEdit;
        QPushButton *device_name_apply_pushButton, *refresh_pushButton;
        QRadioButton *control_port_switch_radioButton, *control_port_vlan_radioButton;
        QRadioButton *pre_meter_radioButton, *post_meter_button_radioButton;
        QComboBox *qos_mode_comboBox;
        QSpinBox *ptp_clock_domain_spinBox;
    } c {};
    Port m_control {};
    Port m_audio {};
};

} // namespace multiio
