/*
 * Declares the main window of the paging station, where four kinds of input meet: widget slots,
 * ASCII replies passed on by the plug-in, snapshot data and UDP datagrams. The device state sits
 * in one model held by value, which outsiders can only read through a const reference. The query
 * machine and both listeners are pointers that start null, so they exist only once something has
 * created them.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMainWindow>
#include <QString>

#include "Kerro_Data_Model.h"

class QUdpSocket;
class VelmarSamplePlugin;

namespace Kerro {
class DerivedStateMachine;
}
namespace Ui {
class Kerro_MainWindow;
}

// The paging station: identity, front panel (zones, push-to-talk, LEDs), intensities, paging
// mode, control server with its two listeners, security. Every change leaves at once as one
// binary message; the parameter lock as "LOCKP".
class Kerro_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit Kerro_MainWindow(VelmarSamplePlugin *plugin);
    ~Kerro_MainWindow() override;

    // Reached from the plug-in for its own device, before the engine sees the reply.
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    // Fills the caller's own array through the reference, while the two methods after it take
    // their bytes by value.
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray bytes);
    bool checkSnapshotInfo(QByteArray bytes);
    void applySnapshotValue(QString key, QString value);
    void sendAllSettings();

    void initControls();
    void startQueryStateMachine();
    void syncParamLock();
    void updateLockIndicators();
    void setSecurityControlsEnabled(bool enabled);

    // A quint32 has room for an IPv4 group only.
    void openMulticastListener(quint32 group, quint16 port);
    // A control datagram that reached the window through the host: it came from the device.
    void handleControlDatagram(QByteArray datagram);

    // The reference is good only as long as the window lives, so a caller must not keep it longer.
    const Kerro_Data_Model &dataModel() const { return model; }
    static constexpr quint16 unicastPort = 59595;
    static constexpr int closeWaitMs = 1000;

public slots:
    void handle_device_changed();
    void handle_query_finished();
    // Follows the pattern Qt connects by name: on_, the object name, then the signal. Here
    // close_pushButton pairs with clicked(). Renaming the widget or the slot alone still compiles
    // but loses the connection, and the arguments have to fit the signal as well.
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui();
    void updatePluginStatus(QString msg, bool hightlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void udpReadyRead();
    void multicastUdpReadyRead();
    void udpReadDatagram(QUdpSocket *socket);
    void on_lockp_checkBox_clicked(bool checked);
    // Qt emits valueChanged also when code sets a new value, unlike clicked, which setChecked()
    // does not emit. Writing a reported value into the slider therefore reaches a connected slot
    // unless signals are blocked.
    void on_intensity_red_horizontalSlider_valueChanged(int value);
    void on_intensity_green_horizontalSlider_valueChanged(int value);
    void on_intensity_backlight_horizontalSlider_valueChanged(int value);
    void on_intensity_red_spinBox_valueChanged(int value);
    void on_intensity_green_spinBox_valueChanged(int value);
    void on_intensity_backlight_spinBox_valueChanged(int value);
    void on_intensity_enable_checkBox_clicked(bool checked);
    void on_map_to_tavro_checkBox_clicked(bool checked);
    void on_control_server_ip_lineEdit_textChanged(QString str);
    void on_control_server_port_lineEdit_textChanged(QString str);
    void on_control_server_apply_pushButton_clicked(bool checked);
    void on_use_security_code_checkBox_clicked(bool checked);
    void on_lock_behavior_locked_pushButton_clicked(bool checked);
    void on_lock_behavior_unlocked_pushButton_clicked(bool checked);
    void on_lock_behavior_timeout_spinBox_valueChanged(int value);
    void on_security_code_apply_pushButton_clicked(bool checked);
    // The painted zone buttons emit clicked(false) on every press, so from them checked carries no
    // state; colourState() and activeState() do.
    void on_zone_1_pushButton_clicked(bool checked);
    void on_zone_2_pushButton_clicked(bool checked);
    void on_zone_3_pushButton_clicked(bool checked);
    void on_zone_4_pushButton_clicked(bool checked);
    void on_zone_ready_led_clicked(bool checked);
    void on_zone_busy_led_clicked(bool checked);
    void on_ptt_pushButton_clicked(bool checked);
    void on_paging_mode_comboBox_currentIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void send(const QByteArray &message);
    bool mcuAtLeast(const char *version) const;
    // Takes the sender's address as well, which the public handleControlDatagram has no argument
    // for.
    void handleControlDatagramFrom(const QByteArray &datagram, const QHostAddress &sender);
    void sendZone(int zone);
    void sendColour(int colour, int greenBit, int redBit);
    void setServerFieldsEnabled(bool enabled);
    void closeUnicastListener();
    void closeMulticastListener();

    Ui::Kerro_MainWindow *ui;
    VelmarSamplePlugin *plugin;
    Kerro::DerivedStateMachine *queryMachine = nullptr;
    bool firstDeviceChange = true;
    bool queryDone = false;
    Kerro_Data_Model model;
    // Null means there is no socket, so test either listener before using it.
    QUdpSocket *unicastListener = nullptr;
    QUdpSocket *multicastListener = nullptr;
    QHostAddress multicastGroup;
};
