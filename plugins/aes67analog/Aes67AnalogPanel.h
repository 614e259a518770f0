#pragma once

#include "AnalogModel.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

class AES67PluginQueryStateMachine;
class AES67_Page;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class TavroPlugin;
class VMMeter;
class VmDspGain;
class VmLED;

namespace TavroSnapshot {
struct Info;
class Writer;
}

namespace Aes67Analog {

// The widgets of a model's form the window works on; lists by channel, index = channel - 1
// (the Tessik select buttons A, B, A+B of input 3 then 4; the Gavrel+ pro and consumer
// buttons of input 3 then 4).
struct Form
{
    QWidget *pluginFrame = nullptr;
    QWidget *tab2 = nullptr;
    QTabWidget *tabWidget = nullptr;
    QStatusBar *statusbar = nullptr;
    QLabel *devModel = nullptr;
    QLabel *devName = nullptr;
    QLabel *devIp = nullptr;
    QLabel *devMac = nullptr;
    QCheckBox *identify = nullptr;
    QPushButton *refresh = nullptr;
    QPushButton *meters = nullptr;
    QWidget *danteLockImage = nullptr;
    QWidget *danteLockLabel = nullptr;
    QWidget *paramLock = nullptr;
    VmLED *txLed = nullptr;
    bool txLedGreen = false;
    QVector<VmLED *> outLeds;
    QVector<QLineEdit *> inNameEdits;
    QVector<QComboBox *> inGainCombos;
    QVector<QCheckBox *> inPadBoxes;
    QVector<QCheckBox *> inPhantomBoxes;
    QVector<QRadioButton *> inSelectButtons;
    QVector<QRadioButton *> inPadButtons;
    QVector<QLineEdit *> outNameEdits;
    QVector<VMMeter *> inMeters;
    QVector<VmDspGain *> outGains;
};

// The fields of a Form that every model's form names alike.
template <typename Ui> Form commonForm(Ui *ui)
{
    Form f;
    f.pluginFrame = ui->plugin_frame;
    f.tab2 = ui->tab_2;
    f.tabWidget = ui->tabWidget;
    f.statusbar = ui->statusbar;
    f.devModel = ui->dev_model;
    f.devName = ui->dev_name;
    f.devIp = ui->dev_ip;
    f.devMac = ui->dev_mac;
    f.identify = ui->identify_checkBox;
    f.refresh = ui->refresh_pushButton;
    f.meters = ui->meters_enable_pushButton;
    f.danteLockImage = ui->danteLock_image;
    f.danteLockLabel = ui->danteLock_image_label;
    f.paramLock = ui->lockp_checkBox;
    f.txLed = ui->in_signal_vmled;
    return f;
}

// The window of the AES67 analog panels. A model's window builds its form on it and hands the
// form over with finishConstruction; everything else follows the model's tables.
class AnalogPanel : public QMainWindow
{
    Q_OBJECT

public:
    AnalogPanel(TavroPlugin *plugin, const Model &model);
    ~AnalogPanel() override;

    // Operations the plug-in calls.
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    void recvAES67Status(QString dev_name, QByteArray datagram);
    void recvAES67Config(QString dev_name, QByteArray bytes);
    void showAes67Config(QString dev_name);
    bool checkSnapshotInfo(QByteArray file);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);

    // Senders: each reads its control and queues one command; a channel the model does not
    // have queues nothing.
    void sendInputGain(int input);
    void sendPhantomPower(int input);
    void sendInputPad(int input);
    void sendInputSelect(int input);
    void sendOutputVolume(int output);
    void sendOutputMute(int output);
    void sendAllSettings();
    void applySnapshotValue(QString key, QString value);
    void setMetersEnabled(bool on);

    const Model &analogModel() const { return m_model; }

public slots:
    virtual void handle_device_changed();
    void handle_vol_timer_1_signal();
    void handle_vol_timer_2_signal();
    virtual void handle_query_finished();
    void handle_out_mute(int idx, bool mute);
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    virtual void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void handleMetersEnabled(bool on);
    void on_tabWidget_currentChanged(int index);
    void on_out_1_vmdspgain_parametersChanged();
    void on_out_2_vmdspgain_parametersChanged();
    void on_meters_enable_pushButton_clicked(bool checked);

protected:
    void finishConstruction(const Form &form);
    // The timer slot of output n: the volume, then the mute.
    void volumeTimerFired(int output);
    void startVolumeTimer(int output);
    // The machine each query start makes.
    virtual AES67PluginQueryStateMachine *newQueryMachine();
    // The query machine's nextState() for the reply just handled, unless the request engine
    // sets that reply aside (QueryStep).
    void nextState(const QByteArray &reply);
    // Shows a reported value on its control, sending nothing.
    void show(const Key &key, int value);
    // The preset file's header, and the model's data elements in file order.
    TavroSnapshot::Info snapshotInfo() const;
    void writeSnapshotValues(TavroSnapshot::Writer &writer) const;

    TavroPlugin *plugin = nullptr;
    QPointer<AES67PluginQueryStateMachine> queryMachine;
    AES67_Page *page = nullptr;

private:
    void startQuery();
    QAbstractButton *padButton(int input) const;
    QVector<QRadioButton *> selectButtons(int input) const;
    template <typename T> T *at(const QVector<T *> &list, int channel) const
    {
        return channel >= 1 && channel <= list.size() ? list.at(channel - 1) : nullptr;
    }

    const Model &m_model;
    DataModel model;
    QVector<QTimer *> volTimers;
    bool firstDeviceChange = true;
    Form w;
};

} // namespace Aes67Analog
