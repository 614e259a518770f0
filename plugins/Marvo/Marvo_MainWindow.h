/*
 * Declares the main window of a four-input device: slots that take widget signals, helpers that
 * take an int n, and the state they share. The on_ slots come in sets of four, one per input or
 * output, beside helpers with a single int n in place of the number. Replies come in through
 * recvVelmarAsciiMsg, and snapshots pass through as byte arrays in both directions. The private
 * part holds parallel lists of widget pointers, the data model, the query machine and flags that
 * span several calls, so a change to one flag can affect many slots.
 */
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QVector>

#include "DataModel.h"

// Forward declarations are enough because the window holds these types by pointer only. A source
// file that calls into them must include their headers. DataModel.h is included in full because
// the model is a value member.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TavroPlugin;
class Ui_Marvo_MainWindow;
class VmLED;

namespace Marvo {
// Must be declared inside its namespace: a declaration at global level would name a different
// class, and the queryMachine member would not compile.
class DerivedStateMachine;
}
namespace PanelKit {
class LevelPoll;
}

// The control window of the four-input mic/line interface.
class Marvo_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // With a null parent Qt has no owner for the window, so whoever creates it must also delete
    // it.
    explicit Marvo_MainWindow(QWidget *parent = nullptr);
    ~Marvo_MainWindow() override;

    // Called by the plug-in for every reply of its device, before the request engine moves on.
    void recvVelmarAsciiMsg(QString deviceName, QByteArray reply);

    // QByteArray is implicitly shared, so passing the file by value copies no bytes unless one
    // side writes to it.
    bool checkSnapshotInfo(QByteArray file);
    // The result goes out through the reference, so the caller supplies the array and keeps it.
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);
    void applyPresetValue(QString name, QString text);

    void setElidedText(QLineEdit *edit, const QString &text);
    void setSignalLed(int index, quint8 state);
    void syncDanteLock();
    void refreshDevice();
    void startQueryStateMachine();
    void applyParameterLock();
    void initWidgetLists();

    void sendInputGain(int n);
    void sendPhantom(int n);
    void markInputChanged(int n);
    void handleLogicChanges();
    void checkAnalogMsg(int n);
    void checkDigitalHighMsg(int n);
    void checkDigitalLowMsg(int n);
    void checkEventIp(int n);
    void checkEventPort(int n);
    void checkAnalogSteps(int n);
    void checkAnalogTime(int n);
    void handleBinaryMode(int n);
    void handleTermination(int n);
    void handleModeChange(int n);
    void handleTriggerChange(int n);
    void applyInputSettings(int n);
    void checkInputSettings(int n);
    void applyPresetElements(const QByteArray &file, bool *found);
    void sendEventConfig(int n);
    void sendLogicOutput(int n);
    void sendLogicLinks(int n);

public slots:
    void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void handle_device_changed();
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void handle_query_finished();
    void queryAudioLevels();
    void handleLevelPollTimeout();
    void applyNetworkSettings();

    // The names from here on follow the on_<object name>_<signal> pattern that Qt's
    // connectSlotsByName matches against child widgets. Renaming a widget or a slot on one side
    // only breaks the link at run time, not at compile time.
    void on_identify_checkBox_clicked(bool checked);
    void on_lockp_checkBox_clicked(bool checked);
    void on_meters_enable_pushButton_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void on_close_pushButton_clicked();
    void on_config_tabWidget_currentChanged(int index);

    void on_control_port_disable_radioButton_clicked();
    void on_control_port_enable_radioButton_clicked();
    void on_control_port_vlan_radioButton_clicked();
    void on_event_msg_udp_radioButton_clicked();
    void on_event_msg_tcp_radioButton_clicked();
    // QLineEdit emits textChanged for setText as well as for typing, so these slots must expect
    // calls while code fills the fields.
    void on_mcu_ip_lineEdit_textChanged(QString text);
    void on_mcu_netmask_lineEdit_textChanged(QString text);
    void on_mcu_gateway_lineEdit_textChanged(QString text);
    // QCheckBox emits clicked for a user action but not for setChecked, so showing a device value
    // does not call this slot.
    void on_mcu_static_ip_checkBox_clicked(bool checked);
    void on_msg_network_apply_pushButton_clicked(bool checked);

    // QComboBox emits currentIndexChanged when code selects or adds items too, so a call here does
    // not prove that the user chose something.
    void on_in_1_comboBox_currentIndexChanged(int);
    void on_in_2_comboBox_currentIndexChanged(int);
    void on_in_3_comboBox_currentIndexChanged(int);
    void on_in_4_comboBox_currentIndexChanged(int);
    void on_in_1_phantom_checkBox_clicked(bool);
    void on_in_2_phantom_checkBox_clicked(bool);
    void on_in_3_phantom_checkBox_clicked(bool);
    void on_in_4_phantom_checkBox_clicked(bool);
    void on_input_1_binary_msg_mode_checkBox_clicked(bool);
    void on_input_2_binary_msg_mode_checkBox_clicked(bool);
    void on_input_3_binary_msg_mode_checkBox_clicked(bool);
    void on_input_4_binary_msg_mode_checkBox_clicked(bool);
    // QLineEdit emits editingFinished on Return and when the focus leaves. A message box opened
    // from such a slot takes the focus and can cause a second call.
    void on_in_1_analog_msg_lineEdit_editingFinished();
    void on_in_2_analog_msg_lineEdit_editingFinished();
    void on_in_3_analog_msg_lineEdit_editingFinished();
    void on_in_4_analog_msg_lineEdit_editingFinished();
    void on_in_1_digital_high_msg_lineEdit_editingFinished();
    void on_in_2_digital_high_msg_lineEdit_editingFinished();
    void on_in_3_digital_high_msg_lineEdit_editingFinished();
    void on_in_4_digital_high_msg_lineEdit_editingFinished();
    void on_in_1_digital_low_msg_lineEdit_editingFinished();
    void on_in_2_digital_low_msg_lineEdit_editingFinished();
    void on_in_3_digital_low_msg_lineEdit_editingFinished();
    void on_in_4_digital_low_msg_lineEdit_editingFinished();
    void on_in_1_termination_lineEdit_editingFinished();
    void on_in_2_termination_lineEdit_editingFinished();
    void on_in_3_termination_lineEdit_editingFinished();
    void on_in_4_termination_lineEdit_editingFinished();
    void on_in_1_cr_checkBox_clicked(bool);
    void on_in_2_cr_checkBox_clicked(bool);
    void on_in_3_cr_checkBox_clicked(bool);
    void on_in_4_cr_checkBox_clicked(bool);
    void on_in_1_lf_checkBox_clicked(bool);
    void on_in_2_lf_checkBox_clicked(bool);
    void on_in_3_lf_checkBox_clicked(bool);
    void on_in_4_lf_checkBox_clicked(bool);
    void on_in_1_IP_lineEdit_editingFinished();
    void on_in_2_IP_lineEdit_editingFinished();
    void on_in_3_IP_lineEdit_editingFinished();
    void on_in_4_IP_lineEdit_editingFinished();
    void on_in_1_port_lineEdit_editingFinished();
    void on_in_2_port_lineEdit_editingFinished();
    void on_in_3_port_lineEdit_editingFinished();
    void on_in_4_port_lineEdit_editingFinished();
    void on_in_1_mode_comboBox_currentIndexChanged(int);
    void on_in_2_mode_comboBox_currentIndexChanged(int);
    void on_in_3_mode_comboBox_currentIndexChanged(int);
    void on_in_4_mode_comboBox_currentIndexChanged(int);
    void on_in_1_digital_comboBox_currentIndexChanged(int);
    void on_in_2_digital_comboBox_currentIndexChanged(int);
    void on_in_3_digital_comboBox_currentIndexChanged(int);
    void on_in_4_digital_comboBox_currentIndexChanged(int);
    void on_in_1_steps_lineEdit_editingFinished();
    void on_in_2_steps_lineEdit_editingFinished();
    void on_in_3_steps_lineEdit_editingFinished();
    void on_in_4_steps_lineEdit_editingFinished();
    void on_in_1_time_lineEdit_editingFinished();
    void on_in_2_time_lineEdit_editingFinished();
    void on_in_3_time_lineEdit_editingFinished();
    void on_in_4_time_lineEdit_editingFinished();
    // The bool is the button's checked state, which is false for a button that is not checkable,
    // so it carries no information about the settings.
    void on_in_1_apply_settings_pushButton_clicked(bool);
    void on_in_2_apply_settings_pushButton_clicked(bool);
    void on_in_3_apply_settings_pushButton_clicked(bool);
    void on_in_4_apply_settings_pushButton_clicked(bool);
    void on_out_1_on_checkBox_clicked(bool);
    void on_out_2_on_checkBox_clicked(bool);
    void on_out_3_on_checkBox_clicked(bool);
    void on_out_4_on_checkBox_clicked(bool);
    void on_out_1_link_comboBox_currentIndexChanged(int);
    void on_out_2_link_comboBox_currentIndexChanged(int);
    void on_out_3_link_comboBox_currentIndexChanged(int);
    void on_out_4_link_comboBox_currentIndexChanged(int);

protected:
    // Qt also delivers a resize event when the window is first shown, not only when the user drags
    // its border.
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows an "Invalid Data" box while input errors are shown, and marks the input invalid.
    void reportInvalid(const QString &text);
    void applyTriggerRule(int n);
    bool mcuAboveGate() const;
    bool danteLocked() const;
    void showNetworkModified();

    // This pointer and the next have no default value, unlike the ones below, so the constructor
    // has to set both before any method uses them.
    Ui_Marvo_MainWindow *ui;
    TavroPlugin *plugin;
    // Null until a first query creates the machine, so code that may run earlier has to test it.
    Marvo::DerivedStateMachine *queryMachine = nullptr;
    // A value member, so it is built before the constructor body runs and lives exactly as long as
    // the window.
    Marvo::DataModel model;
    bool initialRefreshPending = true;
    bool queryFinished = false;
    bool invalidInput = false;
    // Starts false, so checks that run before it is set can mark an input invalid without opening
    // a box.
    bool showInputErrors = false;
    bool eventConfigPending = true;
    bool updatingGui = false;
    // This list and those after it hold one kind of widget each. The vectors do not own the
    // widgets: clearing a list deletes nothing. They start empty, so the lists must be filled
    // before anything indexes them.
    QVector<VmLED *> signalLeds;
    QVector<QLineEdit *> txNameEdits;
    QVector<QComboBox *> gainCombos;
    QVector<QCheckBox *> phantomChecks;
    QVector<QLineEdit *> statusEdits;
    QVector<VmLED *> logicInLeds;
    QVector<QLineEdit *> logicLevelEdits;
    QVector<VmLED *> logicOutLeds;
    QVector<QCheckBox *> outOnChecks;
    QVector<QComboBox *> outLinkCombos;
    QVector<QCheckBox *> binaryModeChecks;
    QVector<QLineEdit *> analogMsgEdits;
    QVector<QLineEdit *> digitalHighEdits;
    QVector<QLineEdit *> digitalLowEdits;
    QVector<QLineEdit *> terminationEdits;
    QVector<QCheckBox *> crChecks;
    QVector<QCheckBox *> lfChecks;
    QVector<QLineEdit *> ipEdits;
    QVector<QLineEdit *> portEdits;
    QVector<QComboBox *> modeCombos;
    QVector<QComboBox *> triggerCombos;
    QVector<QLineEdit *> stepsEdits;
    QVector<QLineEdit *> timeEdits;
    QVector<QPushButton *> applyButtons;
    QVector<QLabel *> changedLabels;
    // Starts empty, so it needs its size before a byte is read by index.
    QByteArray inputChanged;
    bool loadedFromFile = false;
    // While a preset file is read, link frames wait here until the whole file is checked.
    bool holdLinkFrames = false;
    // Each frame is an element of its own, which keeps the frame boundaries and the order in which
    // they were appended.
    QVector<QByteArray> heldLinkFrames;
    // One restartable timer each, so replies and page changes never start a second chain.
    QTimer *levelPollTimer = nullptr;
    PanelKit::LevelPoll *levelPoll = nullptr;
    // After a network apply the window closes only once the commit has gone to the device.
    QTimer *rebootCloseTimer = nullptr;
    bool closeOnCommitEnd = false;
    // A QElapsedTimer is invalid until start() is called, and elapsed() has no defined result
    // before that.
    QElapsedTimer networkAppliedAt;
};
