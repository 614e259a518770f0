/*
 * Declares the receiver's window on top of SerialPairingWindow, which reaches the link and the
 * plug-in through the two overrides. Replies enter at recvVelmarAsciiMsg(), and user actions enter
 * at the on_... slots, whose names must match the form's object names for Qt to connect them. The
 * signal timer is replaced on each connect attempt, while the link lives as long as the window.
 */
#pragma once

#include "SerialPairingWindow.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWidget;
class SerialLink;
class TavroPlugin;
class VelmarSamplePlugin;
namespace BtPairingAscii {
class BtPriorityPairingDialog;
}
namespace Ui {
class Saffin_MainWindow;
}

// The Saffin Bluetooth receiver, reached over a COM port or relayed by a gateway panel.
class Saffin_MainWindow : public SerialPairingWindow
{
    Q_OBJECT
public:
    explicit Saffin_MainWindow(VelmarSamplePlugin *plugin);
    ~Saffin_MainWindow() override;

    SerialLink *link() const override { return m_link; }
    TavroPlugin *panelPlugin() const override { return m_plugin; }
    // Fetch this anew for each use: makeSignalTimer() deletes the timer and creates another, so a
    // stored pointer goes stale.
    QTimer *signalTimer() const { return m_signalTimer; }
    BtPairingAscii::BtPriorityPairingDialog *pairingDialog() const { return m_pairingDialog; }
    // The controls the link disables and enables together.
    QList<QWidget *> enablingList() const;

public slots:
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) override;
    void request_bt_signal();
    void handleSignalStrengthTimeout();
    void handlePelkoConnection();

    void on_connect_pushButton_clicked();
    // Choosing a port has no effect by itself; the selection is read when the connect button is
    // clicked.
    void on_comboBox_currentIndexChanged(int) { }
    void on_name_lineEdit_textChanged(const QString &text);
    void on_apply_pushButton_clicked();
    void on_lock_checkBox_clicked();
    void on_mono_radioButton_clicked();
    void on_stereo_radioButton_clicked();
    void on_no_attenuation_radioButton_clicked();
    void on_attenuation_radioButton_clicked();
    void on_mute_pushButton_clicked();
    void on_activate_pairing_pushButton_clicked();
    void on_close_connection_pushButton_clicked();
    void on_clear_pairing_pushButton_clicked();
    void on_pairing_priority_pushButton_clicked();
    void on_firmware_update_pushButton_clicked();
    void on_bt_sig_spinBox_valueChanged(int value);
    void handleDevPluginDestroyed(QObject *) { }

private:
    void setControlsEnabled(bool enabled);
    void clearFields();
    void makeSignalTimer();
    void showState(int state);
    void setSignalLamps(int dBm);
    void showStatus(const QString &text, const char *style);
    QString deviceName() const;

    Ui::Saffin_MainWindow *ui;
    // Not owned. It may be null, in which case deviceName() returns an empty string.
    TavroPlugin *m_plugin;
    BtPairingAscii::BtPriorityPairingDialog *m_pairingDialog = nullptr;
    QStringList m_portNames;
    // Created in the constructor body and deleted in the destructor, which closes the port.
    SerialLink *m_link;
    // A QPointer becomes null by itself when the timer is deleted, so makeSignalTimer() can delete
    // it without checking.
    QPointer<QTimer> m_signalTimer;
};
