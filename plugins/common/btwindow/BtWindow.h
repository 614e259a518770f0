#pragma once

#include "BtDataModel.h"
#include "BtProtocol.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TavroPlugin;
class VmLED;

namespace BtPairingAscii {
class BtPriorityPairingDialog;
}

namespace BtWindow {

// The Bluetooth part of a panel window: link controls, friendly name, remote control, polls,
// the pairing-priority dialog and the display of what the device reports. It works on the
// window's form by the controls' object names; the window's slots of the same names call it.
class Controller : public QObject
{
    Q_OBJECT

public:
    Controller(QWidget *window, TavroPlugin *plugin, DataModel *model);

    BtPairingAscii::BtPriorityPairingDialog *pairingDialog() const { return m_dialog; }
    QString acceptedBtName() const { return m_acceptedName; }
    QTimer *signalStrengthTimer() const { return m_signalTimer; }
    // The link states whose display also brings the "Bluetooth Config" tab back to front.
    void setFirstTabStates(const QVector<int> &states) { m_firstTabStates = states; }
    // The name field shows the last name taken again.
    void putBackAcceptedName();
    // Pauses the link-status poll (its timer keeps running).
    void setStatusPollPaused(bool paused) { m_pollPaused = paused; }

    // Every reply of the device: the Bluetooth rows store or show what they carry.
    void handleReply(const BtProtocol::Reply &reply, const QString &text);
    // The display update's Bluetooth steps: name, lock and link state first; track texts and
    // the two modes after the window's own controls.
    void updateGuiLink();
    void updateGuiTracks();
    void showBtStatus(int status);
    // The signal poll, every second from the end of a query.
    void startSignalPoll();

    // Sends the connect mode, half a second later the bridging mode, then runs then(); the
    // GUI thread keeps running meanwhile.
    void sendModes(std::function<void()> then);
    // A preset file: refused (accepted false) it shows the version warning and reports a failed
    // load. Otherwise the signal poll stops and, once the device has settled, apply takes every
    // element of the file's data, the modes go out, then sendRest(), the friendly name and the
    // lockdown; the load reports success. A file without data applies and sends nothing.
    using PresetApply = std::function<void(const QString &key, const QString &value)>;
    void loadPreset(
        const QByteArray &file, bool accepted, PresetApply apply, std::function<void()> sendRest);

    void deviceNameChanged(const QString &name);
    bool nameFieldEvent(QObject *watched, QEvent *event);

public slots:
    void handleBtStatusTimer();
    void handleSignalStrengthTimeout();
    void queryConnectedDevName();
    void queryPDU();
    void avrcpTabChanged(int index);
    void sendAvrcp(const char *word);
    void toggleMute();
    void activatePairing();
    void closeConnection();
    void clearPairings();
    void lockdownClicked();
    void connectModeChanged(int index);
    void bridgeModeChanged(int index);
    void nameEditingFinished();
    void applyName();
    void pairingPriority();
    void signalChanged(int dBm);

private:
    void endNameWait();
    void sendSet(const QByteArray &command, bool changed);
    template <typename T> T *find(const char *name) const;

    QPointer<QWidget> m_window;
    QPointer<TavroPlugin> m_plugin;
    DataModel *m_model;
    BtPairingAscii::BtPriorityPairingDialog *m_dialog = nullptr;
    QTimer *m_signalTimer = nullptr;
    QTimer *m_nameWait = nullptr;
    QString m_acceptedName;
    bool m_pollPaused = false;
    int m_repliesSinceName = 0;
    QVector<int> m_firstTabStates;
};

} // namespace BtWindow
