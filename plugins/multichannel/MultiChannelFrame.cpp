/*
 * Gives several windows one shared behaviour, working through the widgets, plug-in and hooks they
 * hand in. The first device change with a record starts a query machine, whose requests go to a
 * slot of the window; applyEffects then moves the machine on or starts the query again. The window
 * has to call queryFinished at the end, since only that sets m_queryDone and lets later device
 * changes sync the parameter lock. Widgets may be null, and m_plugin is a QPointer that turns null
 * when the plug-in is destroyed, so both are tested before use.
 */
#include "MultiChannelFrame.h"

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include "PluginSnapshot.h"
#include "PostErrorBox.h"
#include "PluginQueryStateMachine.h"
#include "QueryRestart.h"
#include "QueryStep.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "taDevice.h"
#include "taDevices.h"

namespace MultiChannel {

Frame::Frame(
    QMainWindow *window, TavroPlugin *plugin, const FrameWidgets &widgets, MachineMaker makeMachine)
    : QObject(window)
    , m_window(window)
    , m_plugin(plugin)
    , m_w(widgets)
    , m_makeMachine(std::move(makeMachine))
{
    // Without a plug-in nothing is connected, and the later calls test for it.
    if (!plugin)
        return;
    // Connected by name because the slots belong to the window's own class, which is not known
    // here. A missing or differently declared slot shows up only as a warning at run time.
    connect(plugin, SIGNAL(deviceChanged()), window, SLOT(handle_device_changed()),
        Qt::QueuedConnection);
    connect(plugin, SIGNAL(updateGuiData()), window, SLOT(update_gui()), Qt::QueuedConnection);
    connect(plugin, SIGNAL(updatePluginStatus(QString, bool)), window,
        SLOT(updatePluginStatus(QString, bool)));
    // The windows' destructors unsubscribe after the host has unwired the plug-in, and the Gorvik
    // would never: however the window is closed, the device must not go on metering for it.
    m_metering.endOnClose(window, plugin);
}

void Frame::disableUntilQueried()
{
    if (m_w.pluginFrame)
        m_w.pluginFrame->setEnabled(false);
    showStatus(QStringLiteral("Device connected..."), false);
}

void Frame::showStatus(const QString &msg, bool highlight)
{
    PanelKit::updatePluginStatus(m_w.statusBar, msg, highlight);
}

// Without a record the model, address and MAC labels keep their text, while the name is still
// updated.
void Frame::deviceChanged()
{
    taDevice *dev = m_plugin ? m_plugin->device() : nullptr;
    if (dev) {
        if (m_w.model)
            m_w.model->setText(dev->model());
        if (m_w.ip)
            m_w.ip->setText(dev->address().toString());
        if (m_w.mac)
            m_w.mac->setText(dev->macAddress());
    }
    if (m_w.name && m_plugin)
        m_w.name->setText(m_plugin->deviceName());
    PanelKit::updateLockIndicators(m_w.locks, dev);
    // A resize before the record is bound must not use up the first query.
    if (!dev)
        return;
    m_metering.subscribe(m_plugin);
    if (m_onDevice)
        m_onDevice(dev);
    // The flag is cleared before the query starts, so later changes and resizes do not start
    // another. While a query is running neither branch applies, and the parameter lock is left
    // until queryFinished.
    if (m_firstDeviceChange) {
        m_firstDeviceChange = false;
        if (m_w.pluginFrame)
            m_w.pluginFrame->setEnabled(false);
        startQuery();
    } else if (m_queryDone) {
        syncParamLock();
    }
}

void Frame::setQueryStartHook(std::function<void()> hook)
{
    m_onQueryStart = std::move(hook);
}

void Frame::setDeviceHook(std::function<void(taDevice *)> hook)
{
    m_onDevice = std::move(hook);
}

void Frame::startQuery()
{
    // Cleared before the hook runs, so the hook already sees the query as not done.
    m_queryDone = false;
    if (m_onQueryStart)
        m_onQueryStart();
    if (!m_makeMachine) {
        if (m_machine) {
            disconnect(m_machine, nullptr, m_window, nullptr);
            delete m_machine;
            m_machine = nullptr;
        }
        return;
    }
    // The window's class is the panel's own: its two slots are reached by name.
    QMainWindow *window = m_window;
    // Both slots are invoked directly, so the window has handled a request before the machine's
    // signal returns. invokeMethod needs exactly these names and argument types, and a mismatch
    // fails only at run time.
    restartQueryMachine(
        m_machine, m_makeMachine(m_window), window,
        [window](QString device, QByteArray bytes) {
            QMetaObject::invokeMethod(window, "handleSmGetRequest", Qt::DirectConnection,
                Q_ARG(QString, device), Q_ARG(QByteArray, bytes));
        },
        window,
        [window] { QMetaObject::invokeMethod(window, "handle_query_finished", Qt::DirectConnection); },
        nullptr, m_plugin ? m_plugin->device() : nullptr);
}

void Frame::queueGet(const QString &device, const QByteArray &bytes)
{
    if (m_plugin)
        m_plugin->queueAsciiGet(device, bytes);
}

void Frame::queryFinished()
{
    m_queryDone = true;
    syncParamLock();
}

void Frame::syncParamLock()
{
    PanelKit::syncParamLock(
        m_plugin ? m_plugin->device() : nullptr, m_w.locks.lockBox, m_w.pluginFrame);
}

// The frame stays off until the window reports the end of the new query through queryFinished.
void Frame::refresh()
{
    if (m_w.pluginFrame)
        m_w.pluginFrame->setEnabled(false);
    startQuery();
}

void Frame::advance()
{
    if (m_machine)
        emit m_machine->nextState();
}

// Fields the reply did not carry are empty and change nothing. The signal blockers keep a value
// from the device from being taken for the user's input. A POST error takes the place of the step,
// so that reply does not move the query on.
void Frame::applyEffects(const QByteArray &reply, const ReplyEffects &e)
{
    if (e.displayTimeout && m_w.displayTimeout) {
        const QSignalBlocker block(m_w.displayTimeout);
        m_w.displayTimeout->setValue(*e.displayTimeout);
    }
    if (e.panelLock && m_w.panelLock) {
        const QSignalBlocker block(m_w.panelLock);
        m_w.panelLock->setChecked(*e.panelLock);
    }
    if (e.paramLock && m_plugin && m_plugin->device())
        m_plugin->device()->setParamLock(*e.paramLock);
    if (e.postError != 0) {
        // Not modal inside the parser: the reply timer still runs until this reply is handled.
        PostErrorBox::showLater(this, e.postError);
    } else if (e.advance && QueryStep::answersStep(m_machine, m_plugin, reply, e.stepWord)) {
        // Only the answer of the step's own request: the second answer of a retried status
        // request would otherwise end the query early and unlock a unit that reports errors.
        advance();
    }
    // Comes last because refresh replaces the machine that advance may just have moved.
    if (e.reload)
        refresh();
}

void Frame::queueSet(const QString &command)
{
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), command.toLatin1(), false);
}

// The entry takes the state before the command is queued. With a value of 0, a first call with 1
// sends and a second call with 1 does nothing.
void Frame::sendIfChanged(Entry *entry, const char *word, int n, int state)
{
    if (state == entry->value)
        return;
    entry->value = state;
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), channelCommand(word, n, state), false);
}

QString polarityText()
{
    // Given as a code point, so the text does not depend on the encoding of the source file.
    return QString(QChar(0x00D8));
}

void Frame::sendIdentify(bool on)
{
    PanelKit::sendIdentify(m_plugin, on);
}

void Frame::sendDisplayTimeout(int seconds)
{
    // Commands end in a carriage return; 30 seconds gives "SDT 30" and that character.
    queueSet(QStringLiteral("SDT %1\r").arg(seconds));
}

void Frame::sendParamLock()
{
    PanelKit::sendParamLock(m_plugin, m_w.locks.lockBox, m_w.pluginFrame);
}

void Frame::sendPanelLock()
{
    // A form without the box counts as unlocked and sends 0.
    const bool on = m_w.panelLock && m_w.panelLock->isChecked();
    queueSet(on ? QStringLiteral("SPL 1\r") : QStringLiteral("SPL 0\r"));
}

void Frame::unsubscribeMetering()
{
    m_metering.unsubscribe(m_plugin);
}

void Frame::close()
{
    PanelKit::closePanel(m_window, m_plugin, m_w.identify, &m_metering);
}

bool Frame::checkSnapshotInfo(const QByteArray &file) const
{
    return TavroSnapshot::checkDeviceInfo(m_plugin, file);
}

void Frame::writeHeaderOnlySnapshot(QByteArray &out) const
{
    TavroSnapshot::writeHeaderOnly(m_plugin, out);
}

// The window's header check is passed in as a callback, so loading applies the same test as
// checkSnapshotInfo.
void Frame::loadHeaderOnlySnapshot(const QByteArray &file)
{
    TavroSnapshot::loadHeaderOnly(
        m_plugin, file, [this](const QByteArray &f) { return checkSnapshotInfo(f); });
}

} // namespace MultiChannel
