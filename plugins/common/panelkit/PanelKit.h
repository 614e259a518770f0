#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTimer;
class QWidget;
class DanteDevice;
class DanteDeviceRoute;
class TavroPlugin;
class VmLED;
class taDevice;

// Routines a panel window calls from its own members of the same name. Each takes the widgets
// and the plug-in it works on; null widgets are skipped.
namespace PanelKit {

// The orange gradient of highlighted controls, and the status bar's frame in it while the
// plug-in reports unsaved changes.
extern const char *const highlightGradient;
extern const char *const highlightStyle;

// A label shows the text elided at the right to its width less 2 px, the whole text as tool
// tip when it was cut.
void showElided(QLabel *label, const QString &text);

// A read-only field shows the text elided at the right to its contents width less 15 px, the
// whole text as tool tip (none when nothing was cut). An editable field keeps the whole text,
// since what it shows goes back to the device and into preset files.
void setElidedLineEditText(QLineEdit *edit, const QString &text);

// A receive channel's subscription as "device@channel", "None" when it has none. Read from the
// route itself: the host's routing readers are not installed in a plug-in's own copy of them.
QString subscriptionText(const DanteDeviceRoute *route);

// The first count transmit channels of the record (null for none): name i in nameEdits entry i
// when the record has one, and in statusEdits entry i "%1 Rx Device(s)" with flow count i, or
// "None" past the record's flow list. Both through setElidedLineEditText.
void showTxChannels(DanteDevice *dante, const QVector<QLineEdit *> &nameEdits,
    const QVector<QLineEdit *> &statusEdits, int count);

// The record as a Dante record, read by its type (records come from the host's build); null
// for any other kind.
DanteDevice *danteRecord(taDevice *device);
bool isDanteLocked(taDevice *device);

struct LockIndicators
{
    QAbstractButton *image = nullptr; // shows ":/images/locked.png" or ":/images/unlocked.png"
    QWidget *imageLabel = nullptr;
    QCheckBox *lockBox = nullptr;
};
// Image and label shown for bit 27 of the Dante capabilities; the lock box shown for bits 31
// and 3 of the capability word, disabled while Dante-locked. Other records hide all three.
void updateLockIndicators(const LockIndicators &widgets, taDevice *device);

// The lock box's click: "LOCKP 1\r" or "LOCKP 0\r" by the box's state on the set queue
// (settings unchanged); the frame is disabled while the box is checked.
void sendParamLock(TavroPlugin *plugin, QCheckBox *lockBox, QWidget *pluginFrame);
// The box follows the record's parameter lock without emitting; the frame is disabled while
// it is set.
void syncParamLock(taDevice *device, QCheckBox *lockBox, QWidget *pluginFrame);

// "ID 1\r" or "ID 0\r" on the set queue, settings unchanged.
void sendIdentify(TavroPlugin *plugin, bool on);

// The message until the next one; highlighted with highlightStyle, else "border: none;".
void updatePluginStatus(QStatusBar *bar, const QString &msg, bool highlight);

// Lights one lamp: good from -67 dBm, average from -80, poor from -127; none below.
void setSignalLamps(int dBm, VmLED *good, VmLED *average, VmLED *poor);

// Asks before the device forgets its Bluetooth pairings; true when the user chose Ok.
bool askClearPairings();
// The same question; Ok queues "CBC\r" (settings changed). True when the command was queued.
bool confirmClearPairings(TavroPlugin *plugin);

// The modal "Invalid entry" box of a name field that takes no blank (no parent, one OK button).
void showNoBlanksInNameBox();

// The level poll of a window: "GETAUDIOLEVEL\r" without waiting, again every 100 ms while the
// meters button is checked. One restartable timer, so repeated clicks never add a chain.
class LevelPoll : public QObject
{
    Q_OBJECT
public:
    LevelPoll(TavroPlugin *plugin, QAbstractButton *metersButton, QObject *parent = nullptr);
    static constexpr int intervalMs = 100;
    QTimer *timer() const { return m_timer; }

public slots:
    // Sends now and re-arms while the button is checked.
    void query();

private:
    QPointer<TavroPlugin> m_plugin;
    QPointer<QAbstractButton> m_button;
    QTimer *m_timer;
};

// A window's Dante metering subscription: subscribe on every device change, unsubscribe once
// at close.
class MeteringSubscription
{
public:
    MeteringSubscription() = default;
    MeteringSubscription(const MeteringSubscription &) = delete;
    MeteringSubscription &operator=(const MeteringSubscription &) = delete;
    ~MeteringSubscription();

    // Emits the plug-in's subScribeMetering for its device (every call) and remembers it;
    // nothing once ended.
    void subscribe(TavroPlugin *plugin);
    // Emits unSubScribeMetering for the remembered device, once; nothing when never subscribed.
    void unsubscribe(TavroPlugin *plugin);
    // Unsubscribes and takes no later subscription: the window is going.
    void end(TavroPlugin *plugin);
    // Ends the subscription when the window receives its close event: the host closes the
    // window while the plug-in is still wired and disconnects it right after, so a later
    // unsubscribe would never reach the device. For windows that accept every close.
    void endOnClose(QWidget *window, TavroPlugin *plugin);
    bool isSubscribed() const { return !m_device.isEmpty(); }
    bool isEnded() const { return m_ended; }

private:
    QString m_device;
    bool m_ended = false;
    QPointer<QObject> m_closeWatch;
};

// The close button: ends the metering subscription, unticks identify and queues "ID 0\r", then
// keeps events (not user input) running until that command has left, at least waitMs and at
// most the reply time-out longer, and emits pluginRequestClose. False when the window or the
// plug-in went away meanwhile, or a close of this window is already running.
bool closePanel(QWidget *window, TavroPlugin *plugin, QCheckBox *identify,
    MeteringSubscription *metering = nullptr, int waitMs = 500);

// The close of a window whose last commands left without waiting: keeps events (not user input)
// running for waitMs, then emits pluginRequestClose. False when the window or the plug-in went
// away meanwhile, or a close of this window is already running.
bool closeAfter(QWidget *window, TavroPlugin *plugin, int waitMs);

// Waits and questions of a window's own slots.
// Keeps events (not user input) running until done(ms waited) holds, looked at every 10 ms,
// or until window or plugin (either may be null) goes away. False when one of them went.
bool keepEventsUntil(QObject *window, QObject *plugin, const std::function<bool(qint64)> &done);
// A modal warning box without parent, Ok and Cancel and no default button; true on Ok.
bool askOkCancel(const QString &text, const QString &informative);

// The close of a window that reserved closing to itself: the host may close the plug-in again
// (setPluginCanOnlyBeClosedByPlugin false), and waitSendClose runs handBackCloseMs later, so
// the host has the cleared flag before the request. Nothing is emitted without a plug-in.
constexpr int handBackCloseMs = 200;
void handBackClose(QObject *window, TavroPlugin *plugin, const std::function<void()> &waitSendClose);

// showTxChannels with a panel's own status texts: countText with the flow count for "%1", and
// noneText past the record's flow list.
void showTxChannels(DanteDevice *dante, const QVector<QLineEdit *> &nameEdits,
    const QVector<QLineEdit *> &statusEdits, int count, const QString &countText,
    const QString &noneText);

} // namespace PanelKit
