#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QVector>

#include "MicProtocol.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class QLabel;
class QStatusBar;
class TavroPlugin;
class VmLED;

// The ceiling microphones' window behaviour; the model's traits decide its controls and
// commands. A model's window class builds its form on this window and then calls
// finishConstruction, which finds the controls by their object names.
class MicWindow : public QMainWindow
{
    Q_OBJECT

public:
    MicWindow(TavroPlugin *plugin, Mic::Variant variant);
    ~MicWindow() override;

    // Reached from the plug-in for its own device, before the engine sees the reply.
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    bool checkSnapshotInfo(const QByteArray &bytes);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray bytes);
    void applyPresetValue(QString key, QString value);
    void sendAllSettings();

    const Mic::DataModel &model() const { return dataModel; }
    QTimer *pollTimer() const { return m_pollTimer; }
    static constexpr int pollDelayMs = 100;

public slots:
    void handle_device_changed();
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui();
    void updatePluginStatus(QString msg, bool hightlight);
    void poll_leds();
    void on_lockp_checkBox_clicked(bool checked);
    void on_asip_ip_lineEdit_textChanged(QString text);
    void on_asip_port_lineEdit_textChanged(QString text);
    void on_asip_apply_pushButton_clicked(bool checked);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // After the form is built: the controls, their commands, the plug-in's signals.
    void finishConstruction();

private:
    void findControls();
    void connectControls();
    void queryDevice();
    void schedulePoll();
    void send(const QByteArray &command, bool changed);
    void sendPhantomPower(int n);
    void sendArmC();
    void sendState(int n, char colour);
    void sendRgbLevels(int n);
    void sendLevel(int n, char colour);

    const Mic::Traits &t;
    TavroPlugin *plugin;
    Mic::DataModel dataModel;
    bool firstDeviceChange = true;
    bool asyncIpAvailable = false;
    QTimer *m_pollTimer;

    QWidget *plugin_frame = nullptr;
    QLabel *dev_model = nullptr, *dev_name = nullptr, *dev_ip = nullptr, *dev_mac = nullptr;
    QPushButton *danteLock_image = nullptr;
    QLabel *danteLock_image_label = nullptr;
    QCheckBox *lockp_checkBox = nullptr, *identify_checkBox = nullptr, *arm_c_checkbox = nullptr;
    QWidget *asip_widget = nullptr;
    QLineEdit *asip_ip_lineEdit = nullptr, *asip_port_lineEdit = nullptr, *switch_id_lineEdit = nullptr;
    QPushButton *asip_apply_pushButton = nullptr;

    QVector<VmLED *> inputLeds;
    QVector<QLineEdit *> channelNameEdits, rxCountEdits;
    QVector<QCheckBox *> phantomBoxes;
    QVector<VmLED *> greenLeds, redLeds, blueLeds, switchLeds;
    QVector<QCheckBox *> greenBoxes, redBoxes, blueBoxes;
    QVector<bool> greenResync, redResync, blueResync;
    QVector<QSpinBox *> greenSpins, redSpins, blueSpins;
};
