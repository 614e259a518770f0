/*
 * Gives panel windows their common behaviour: showing Dante and lock state, queueing short ASCII
 * commands, polling levels, holding a metering subscription and closing in order. The display
 * helpers keep no state and write straight to the widgets they are given. The closing functions
 * mark the window with a property, run a nested event loop so that queued commands can still
 * leave, and request the close only if window and plug-in both outlived the loop. Objects needed
 * after such a loop are held by QPointer, since events handled inside it may delete them.
 */
#include "PanelKit.h"

#include "DanteDevice.h"
#include "DanteDeviceRoute.h"
#include "PlainBox.h"
#include "TavroPlugin.h"
#include "VmLED.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace PanelKit {

// A macro and not a constant, because highlightStyle is built by joining adjacent string literals.
#define TAVRO_HIGHLIGHT_GRADIENT                                                                   \
    "QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ff9f07, stop: 1 #ff7707)"
const char *const highlightGradient = TAVRO_HIGHLIGHT_GRADIENT;
const char *const highlightStyle = "border: 2px solid " TAVRO_HIGHLIGHT_GRADIENT ";";
#undef TAVRO_HIGHLIGHT_GRADIENT

namespace {
constexpr quint32 danteLockBit = 1u << 27;
constexpr quint32 lockCapable = 0x80000000u | 0x8u;
// Set on the window while a close is running, so that startClose can refuse a second one.
const char *const closingProperty = "panelkitClosing";
} // namespace

QString subscriptionText(const DanteDeviceRoute *route)
{
    if (!route || route->txDevice().isEmpty())
        return QStringLiteral("None");
    return route->txDevice() + QLatin1Char('@') + route->txChannel();
}

void showTxChannels(DanteDevice *dante, const QVector<QLineEdit *> &nameEdits,
    const QVector<QLineEdit *> &statusEdits, int count)
{
    showTxChannels(dante, nameEdits, statusEdits, count, QStringLiteral("%1 Rx Device(s)"),
        QStringLiteral("None"));
}

void showTxChannels(DanteDevice *dante, const QVector<QLineEdit *> &nameEdits,
    const QVector<QLineEdit *> &statusEdits, int count, const QString &countText,
    const QString &noneText)
{
    // Without a record both lists are empty: the name fields keep their text and each status field
    // gets noneText.
    const QVector<QString> names = dante ? dante->txChannelNames() : QVector<QString>();
    const QVector<int> flows = dante ? dante->txFlows() : QVector<int>();
    for (int i = 0; i < count; ++i) {
        // With count 4, two names and three flow counts, names 2 and 3 stay as they were and only
        // status 3 shows noneText. A field missing from either vector reads as null and is
        // skipped.
        if (i < names.size())
            setElidedLineEditText(nameEdits.value(i), names.at(i));
        setElidedLineEditText(
            statusEdits.value(i), i < flows.size() ? countText.arg(flows.at(i)) : noneText);
    }
}

void showElided(QLabel *label, const QString &text)
{
    if (!label)
        return;
    const QString shown
        = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, label->width() - 2);
    label->setText(shown);
    if (shown != text)
        label->setToolTip(text);
}

void setElidedLineEditText(QLineEdit *edit, const QString &text)
{
    if (!edit)
        return;
    if (!edit->isReadOnly()) {
        edit->setText(text);
        edit->setToolTip(QString());
        return;
    }
    // The whole text is stored as the tool tip first, so the comparison below can tell whether the
    // field's text was cut; if it was not, the tool tip is removed again.
    edit->setToolTip(text);
    const QFontMetrics metrics(QApplication::font());
    edit->setText(metrics.elidedText(text, Qt::ElideRight, edit->contentsRect().width() - 15));
    if (edit->text() == edit->toolTip())
        edit->setToolTip(QString());
}

DanteDevice *danteRecord(taDevice *device)
{
    // Null gives null, so the lock functions below can pass on a device without checking it first.
    if (!device || device->devType() != taDevice::DEV_TYPE_DANTE)
        return nullptr;
    return static_cast<DanteDevice *>(device);
}

bool isDanteLocked(taDevice *device)
{
    DanteDevice *dante = danteRecord(device);
    return dante && dante->isDanteLocked();
}

void updateLockIndicators(const LockIndicators &w, taDevice *device)
{
    DanteDevice *dante = danteRecord(device);
    const bool hasLock = dante && (dante->danteCapabilities() & danteLockBit);
    if (w.image)
        w.image->setVisible(hasLock);
    if (w.imageLabel)
        w.imageLabel->setVisible(hasLock);
    if (w.lockBox) {
        // Both bits are required: a capability word of 0x80000000 masks to itself, which differs
        // from 0x80000008, and the box stays hidden.
        const bool lockable = dante && (dante->capabilities() & lockCapable) == lockCapable;
        w.lockBox->setVisible(lockable);
        if (lockable)
            w.lockBox->setEnabled(!dante->isDanteLocked());
    }
    if (w.image)
        w.image->setIcon(QIcon(isDanteLocked(device) ? QStringLiteral(":/images/locked.png")
                                                     : QStringLiteral(":/images/unlocked.png")));
}

void sendParamLock(TavroPlugin *plugin, QCheckBox *lockBox, QWidget *pluginFrame)
{
    // A missing box counts as unchecked, so "LOCKP 0\r" is queued and the frame is enabled.
    const bool locked = lockBox && lockBox->isChecked();
    if (plugin)
        plugin->queueAsciiSet(plugin->deviceName(),
            locked ? QByteArrayLiteral("LOCKP 1\r") : QByteArrayLiteral("LOCKP 0\r"), false);
    if (pluginFrame)
        pluginFrame->setEnabled(!locked);
}

void syncParamLock(taDevice *device, QCheckBox *lockBox, QWidget *pluginFrame)
{
    const bool locked = device && device->paramLock();
    if (lockBox) {
        // Keeps setChecked from emitting toggled, so that showing the record's state is not taken
        // for a change by the user.
        const QSignalBlocker block(lockBox);
        lockBox->setChecked(locked);
    }
    if (pluginFrame)
        pluginFrame->setEnabled(!locked);
}

void sendIdentify(TavroPlugin *plugin, bool on)
{
    if (plugin)
        plugin->queueAsciiSet(plugin->deviceName(),
            on ? QByteArrayLiteral("ID 1\r") : QByteArrayLiteral("ID 0\r"), false);
}

void updatePluginStatus(QStatusBar *bar, const QString &msg, bool highlight)
{
    if (!bar)
        return;
    bar->showMessage(msg, 0);
    bar->setStyleSheet(
        highlight ? QString::fromLatin1(highlightStyle) : QStringLiteral("border: none;"));
}

void setSignalLamps(int dBm, VmLED *good, VmLED *average, VmLED *poor)
{
    // All lamps go out first, so at most one is lit afterwards.
    for (VmLED *lamp : { good, average, poor })
        if (lamp)
            lamp->setState(false);
    // The first threshold reached wins: -75 misses -67 but reaches -80 and lights average, while
    // -128 reaches none.
    VmLED *lit = dBm >= -67 ? good : dBm >= -80 ? average : dBm >= -127 ? poor : nullptr;
    if (lit)
        lit->setState(true);
}

bool askClearPairings()
{
    return askOkCancel(QStringLiteral("Warning: About to clear known pairings."),
        QStringLiteral(
            "The device will remove all previously known Bluetooth pairings.  Are you sure?"));
}

bool confirmClearPairings(TavroPlugin *plugin)
{
    // The question runs its own event loop, so the plug-in may be gone by the time it is answered;
    // the guard is therefore tested after it.
    QPointer<TavroPlugin> guard(plugin);
    if (!askClearPairings() || !guard)
        return false;
    guard->queueAsciiSet(guard->deviceName(), QByteArrayLiteral("CBC\r"), true);
    return true;
}

void showNoBlanksInNameBox()
{
    PlainBox::show(QStringLiteral("Invalid entry"), QStringLiteral("Names cannot contain spaces"),
        QMessageBox::Ok, QMessageBox::Ok, PlainBox::WhereQtPuts);
}

LevelPoll::LevelPoll(TavroPlugin *plugin, QAbstractButton *metersButton, QObject *parent)
    : QObject(parent)
    , m_plugin(plugin)
    , m_button(metersButton)
    , m_timer(new QTimer(this))
{
    // Single shot, so that each further request depends on query() finding the button checked.
    m_timer->setSingleShot(true);
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &LevelPoll::query);
}

void LevelPoll::query()
{
    if (m_plugin)
        m_plugin->sendAsciiNoWait(m_plugin->deviceName(), QByteArrayLiteral("GETAUDIOLEVEL\r"));
    // Tested after sending: if the button is unticked while the timer is pending, one last request
    // still goes out and the timer then stays idle.
    if (m_button && m_button->isChecked())
        m_timer->start();
}

namespace {

// Ends a metering subscription when its window receives a close event. It is a child of the window
// and goes with it. The plain pointer to the subscription holds because the subscription deletes
// its watch in its own destructor.
class MeteringCloseWatch : public QObject
{
public:
    MeteringCloseWatch(QWidget *window, TavroPlugin *plugin, MeteringSubscription *metering)
        : QObject(window)
        , m_plugin(plugin)
        , m_metering(metering)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Close)
            m_metering->end(m_plugin);
        // The event is passed on, so the window still handles its close.
        return false;
    }

private:
    QPointer<TavroPlugin> m_plugin;
    MeteringSubscription *m_metering;
};

} // namespace

MeteringSubscription::~MeteringSubscription()
{
    delete m_closeWatch;
}

void MeteringSubscription::subscribe(TavroPlugin *plugin)
{
    if (m_ended || !plugin || !plugin->device())
        return;
    // The name is kept instead of the device pointer, so unsubscribe() can still name the device
    // after the plug-in has moved to another one.
    m_device = plugin->device()->name();
    emit plugin->subScribeMetering(m_device);
}

void MeteringSubscription::unsubscribe(TavroPlugin *plugin)
{
    if (!plugin || m_device.isEmpty())
        return;
    emit plugin->unSubScribeMetering(m_device);
    // The empty name makes a second call return early.
    m_device.clear();
}

void MeteringSubscription::end(TavroPlugin *plugin)
{
    // Set before the signal goes out, so a subscribe() called from one of its slots is refused
    // too.
    m_ended = true;
    unsubscribe(plugin);
}

void MeteringSubscription::endOnClose(QWidget *window, TavroPlugin *plugin)
{
    // Replaces an earlier watch, so only one window is watched at a time; a null window just
    // removes it.
    delete m_closeWatch;
    if (window)
        m_closeWatch = new MeteringCloseWatch(window, plugin, this);
}

namespace {

// Keeps events (not user input) running until done(ms waited) holds or the window or the
// plug-in goes, then asks for the close. The caller has checked both and marked the window.
bool closeWhen(QWidget *window, TavroPlugin *plugin, const std::function<bool(qint64)> &done)
{
    QPointer<QWidget> w(window);
    QPointer<TavroPlugin> p(plugin);
    // On false one of the two is gone, so neither pointer may be used.
    if (!keepEventsUntil(window, plugin, done))
        return false;
    // Cleared before the request, so that a window which stays open can be closed again later.
    w->setProperty(closingProperty, false);
    emit p->pluginRequestClose();
    return true;
}

bool startClose(QWidget *window, TavroPlugin *plugin)
{
    // The waiting loop holds back user input but not timers or other signals, which could ask for
    // a second close of the same window.
    if (!window || !plugin || window->property(closingProperty).toBool())
        return false;
    window->setProperty(closingProperty, true);
    return true;
}

} // namespace

bool closePanel(QWidget *window, TavroPlugin *plugin, QCheckBox *identify,
    MeteringSubscription *metering, int waitMs)
{
    if (!startClose(window, plugin))
        return false;
    if (metering)
        metering->unsubscribe(plugin);
    if (identify)
        identify->setChecked(false);

    bool left = false;
    // Context object of the connection below. Declared after left, it is destroyed first and cuts
    // the connection before the captured reference goes stale.
    QObject guard;
    // Connected before the command is queued, so that a command sent at once is noticed as well.
    QObject::connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, &guard,
        [&left](QString, taDevice::e_dev_type, QByteArray bytes) { left |= bytes == "ID 0\r"; });
    sendIdentify(plugin, false);
    // The command leaves through the engine's queue: events keep running until it has gone,
    // bounded by one reply time-out should the command before it hang.
    const int limitMs = waitMs + qMax(0, plugin->asciiTimeout());
    // With waitMs 500 and a time-out of 2000, a command gone after 120 ms closes at about 500 ms,
    // one gone after 900 ms at about 900 ms, and one that never leaves at about 2500 ms.
    return closeWhen(window, plugin, [&](qint64 t) { return (left && t >= waitMs) || t >= limitMs; });
}

bool closeAfter(QWidget *window, TavroPlugin *plugin, int waitMs)
{
    if (!startClose(window, plugin))
        return false;
    return closeWhen(window, plugin, [waitMs](qint64 t) { return t >= waitMs; });
}

bool keepEventsUntil(QObject *window, QObject *plugin, const std::function<bool(qint64)> &done)
{
    QPointer<QObject> w(window);
    QPointer<QObject> p(plugin);
    // An object passed as null counts as present; only one that was given and then destroyed
    // counts as gone.
    const auto present = [&] { return (!window || w) && (!plugin || p); };
    QEventLoop loop;
    // Ends the loop as soon as either object is destroyed, without waiting for the next tick.
    for (QObject *watched : { window, plugin })
        if (watched)
            QObject::connect(watched, &QObject::destroyed, &loop, &QEventLoop::quit);
    QElapsedTimer waited;
    waited.start();
    QTimer tick;
    // A tick due in the same pass as the destruction must not ask done about what went.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!present() || done(waited.elapsed()))
            loop.quit();
    });
    // The condition is first looked at on the first tick, so even one that already holds takes
    // about 10 ms.
    tick.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Asked again after the loop, so a condition that held does not hide the loss of an object.
    return present();
}

void handBackClose(QObject *window, TavroPlugin *plugin, const std::function<void()> &waitSendClose)
{
    if (plugin)
        emit plugin->setPluginCanOnlyBeClosedByPlugin(false);
    // The window is the timer's context, so the call is dropped if the window is destroyed during
    // the delay.
    QTimer::singleShot(handBackCloseMs, window, waitSendClose);
}

bool askOkCancel(const QString &text, const QString &informative)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Dismissing the box with Escape counts as Cancel and gives false.
    return box.exec() == QMessageBox::Ok;
}

} // namespace PanelKit
