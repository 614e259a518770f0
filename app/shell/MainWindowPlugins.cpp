/*
 * Manages the plug-in open in the main window, from the scan for factories to the embedded window
 * and its close. A menu action or a device record leads to the same steps: refresh the merged
 * device list, close the plug-in now open, clear the host, then create, initialise, connect and
 * show the new one in bindPlugin. m_openPlugin is the state these steps share; message boxes,
 * window closes and the Save wait run events in which it can become null, so it is tested again
 * after them. Commands from the plug-in come back here as signals, are routed by device name and
 * type, and leave through the Dante, AES67 or VCTRL module.
 */
#include "MainWindow.h"

#include "InfoView.h"
#include "NetworkInterfaceDialog.h"
#include "PluginHost.h"
#include "PluginManager.h"
#include "PluginRouting.h"
#include "PresetsDialog.h"
#include "ShellPrompts.h"
#include "TavroThreads.h"
#include "ui_MainWindow.h"

#include <TavroPlugin.h>
#include <TavroPluginFactory.h>

#include <AES67Devices.h>
#include <AES67Module.h>
#include <AES67Streams.h>
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>
#include <VelmarDanteConmon.h>
#include <taDevices.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The Save wait gives up after this; the device's own reply timeouts are far shorter.
const int pluginSaveWaitMs = 60000;
// One turn of the event loop between two looks at the plug-in's state, so the end of a save is
// noticed about 20 ms late at worst when no store is being tracked.
const int pluginSavePollMs = 20;

// Queued connections copy their arguments into an event and find the types by name at run time, so
// these must be registered before connectPlugin runs. The pointer names have no space before the
// star because Qt compares signatures in that normalised form.
void registerPluginTypes()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    qRegisterMetaType<taDevice *>("taDevice*");
    qRegisterMetaType<QVector<quint8>>("QVector<quint8>");
    qRegisterMetaType<TavroPluginFactory *>("TavroPluginFactory*");
}

// Waits in a nested event loop instead of sleeping, so timers and queued signals are still
// delivered meanwhile. The plug-in may be destroyed during the wait; the caller has to test
// m_openPlugin again afterwards.
void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

void MainWindow::createPluginManager()
{
    registerPluginTypes();
    m_pluginManager = new PluginManager(this);
}

// Scans first, then hands the result out: model names to the filter box, application plug-ins to
// the Tools menu, and a factory lookup to the Dante module and to attachFactory. It needs
// createPluginManager to have run.
void MainWindow::registerPlugins()
{
    m_pluginManager->scanPlugins();

    for (const PluginEntry &entry : m_pluginManager->deviceEntries()) {
        for (const QString &name : entry.factory->modelNames()) {
            // Two factories may list the same model. The exact match keeps such a name in the box
            // once, while names that differ in case both stay.
            if (ui->filterComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                ui->filterComboBox->addItem(name);
        }
    }
    for (const PluginEntry &entry : m_pluginManager->appEntries()) {
        const QString name = entry.factory->pluginName();
        QAction *action = ui->menuTools->addAction(name);
        // The menu keeps the name and no factory pointer; actionOpenAppPlugin looks the factory up
        // again by this name when the action is triggered.
        action->setData(name);
        connect(action, SIGNAL(triggered()), this, SLOT(actionOpenAppPlugin()));
    }

    m_threads->setPluginManager(m_pluginManager);
    PluginManager *manager = m_pluginManager;
    // The finder receives a model and no version, so the largest quint32 goes in the version's
    // place. The lookup stored below passes on the version its caller has. Both capture the
    // manager's pointer and hold good as long as the manager lives.
    m_threads->getDanteModule()->setFactoryFinder(
        [manager](const QString &model) { return manager->findFactory(0xFFFFFFFF, model, false); });
    m_factoryLookup = [manager](quint32 version, const QString &model) {
        return manager->findFactory(version, model, false);
    };
}

// Refills the merged list from the four source lists, and skips the work when no membership
// differs from the last build. The fifth slot holds the membership of allDevices itself, so a
// change made to it elsewhere, such as the clear in delDevice, counts as well.
void MainWindow::updateAllDevices()
{
    if (!allDevices || !m_threads)
        return;
    const taDevices *sources[] = { m_threads->getDanteModule()->getDanteDevices(),
        m_threads->getAES67Module()->getAES67Devices(),
        m_threads->getAES67Module()->getAES67Streams(),
        m_threads->getVCTRLModule()->getVCTRLDevices() };
    // Most changes are of a record, not of a list: then the copy holds what it would be
    // refilled with, and a large list is not copied again for each of a burst of changes.
    AllDevicesState state;
    for (int i = 0; i < 4; ++i)
        state[size_t(i)] = sources[i]->membership();
    state[4] = allDevices->membership();
    if (state == m_allDevicesBuilt)
        return;
    allDevices->clear();
    for (const taDevices *list : sources)
        allDevices->appendDevices(list);
    // Read again after the refill. The value taken earlier describes the list before it was
    // cleared; storing that one would make the next call see a difference and copy everything once
    // more.
    state[4] = allDevices->membership();
    m_allDevicesBuilt = state;
}

// Finds out how a close should go on, without closing anything: Cancel means stay, Save means
// store first, No and Close mean carry on. The plug-in can vanish while a box is up, so a caller
// must test m_openPlugin again whatever the answer is.
int MainWindow::askClosePlugin()
{
    // The flags belong to the open plug-in: once it is gone they must not block every opening.
    if (m_openPlugin && (m_pluginCannotClose || m_pluginCanOnlyCloseItself)) {
        QMessageBox box(QMessageBox::NoIcon, "Active Plugin Warning",
            "The current action cannot close the active plugin.\n"
            "Please cancel and close the active plugin manually.",
            QMessageBox::Ok, this);
        box.setDefaultButton(QMessageBox::Ok);
        centreOnOwner(&box);
        ShellPrompts::runBox(box);
        return QMessageBox::Cancel;
    }
    if (!m_openPlugin)
        return QMessageBox::No;

    // Asks when something would be lost. Unapplied changes are reason enough by themselves;
    // changed settings count only if the factory has presets to keep them in. With a preset count
    // of 0 and changed but applied settings, the close goes on unasked.
    TavroPluginFactory *factory = m_openPlugin->factory();
    const bool ask = m_openPlugin->unappliedChanges()
        || (factory && factory->presetCount() != 0 && m_openPlugin->settingsChanged());
    int answer = QMessageBox::No;
    if (ask) {
        // Each question holds its own box: the plug-in may ask to be closed while one is up
        // (its time-out box answered Cancel), and that nested question and its close must not
        // take this box away. The member names the innermost box, for the presence handler.
        const QPointer<TavroPlugin> asked(m_openPlugin);
        QMessageBox warning(QMessageBox::NoIcon, "Configuration Warning",
            "The current settings have not been saved to the device's power on settings.\n"
            "Options:\n"
            "\t \"Save\"   - Save power-on settings and close.\n"
            "\t \"Close\"  - Close the plugin without saving.\n"
            "\t \"Cancel\" - Return to the plugin.\n",
            QMessageBox::Save | QMessageBox::Close | QMessageBox::Cancel, this);
        warning.setDefaultButton(QMessageBox::Cancel);
        centreOnOwner(&warning);
        QMessageBox *const outer = m_configWarning;
        m_configWarning = &warning;
        // While a box is up the plug-in can be destroyed, or another one can take its place. The
        // guarded pointer notices the first, the comparison the second.
        const auto stillOpen = [this, &asked] { return asked && m_openPlugin == asked; };
        answer = ShellPrompts::runBox(warning);
        // Save overwrites stored settings, so it needs a second yes. A No brings the first
        // question back, and its new answer is judged by this same condition. Without presets
        // there is nothing to overwrite and Save passes unconfirmed.
        while (answer == QMessageBox::Save && stillOpen() && m_openPlugin->factory()
            && m_openPlugin->factory()->presetCount() > 0) {
            QMessageBox confirm(QMessageBox::NoIcon, "Confirmation",
                "Are you sure you want to overwrite the power-on settings?",
                QMessageBox::Yes | QMessageBox::No, this);
            confirm.setDefaultButton(QMessageBox::No);
            centreOnOwner(&confirm);
            if (ShellPrompts::runBox(confirm) == QMessageBox::Yes || !stillOpen())
                break;
            answer = ShellPrompts::runBox(warning);
        }
        // Puts back the box of the enclosing question, or null, before this one leaves the stack;
        // otherwise rejectConfigurationQuestion could reach a box that no longer exists.
        m_configWarning = outer;
    }
    if (!m_openPlugin)
        return QMessageBox::Close;
    // An absent device cannot store anything, so any answer becomes Close here. This is also how a
    // question ends that rejectConfigurationQuestion rejected: whatever the rejected box returned,
    // the close goes on.
    if (taDevice *device = m_openPlugin->device()) {
        if (!device->isPresent())
            return QMessageBox::Close;
    }
    return answer;
}

// Starts a store of preset 0, the power-on settings, and keeps events running until the plug-in
// shows that it is finished or 60 seconds have passed. The plug-in may disappear in any turn of
// the loop, which then ends.
void MainWindow::waitForPluginSave()
{
    if (!m_openPlugin)
        return;
    m_openPlugin->storePreset(0);
    // The framework's store ends on the device's answer either way; a refused save must not
    // hold the window in this loop, and the whole wait is bounded.
    const bool tracked = m_openPlugin->presetStorePending();
    const QDeadlineTimer deadline(pluginSaveWaitMs);
    while (m_openPlugin && !deadline.hasExpired()) {
        // Gets the time left and not the full limit, so several waits together stay within the 60
        // seconds. After it, the loop condition looks at the plug-in and the deadline afresh.
        if (m_openPlugin->presetStorePending()) {
            TavroPlugin::waitForPresetStore(m_openPlugin, int(deadline.remainingTime()));
            continue;
        }
        QCoreApplication::processEvents();
        if (!m_openPlugin)
            break;
        if (m_openPlugin->unappliedChanges()) {
            runEventsFor(pluginSavePollMs);
            continue;
        }
        TavroPluginFactory *factory = m_openPlugin->factory();
        if (!factory || factory->presetCount() == 0)
            break;
        // If a store was seen pending right after storePreset, its end is the end of the wait,
        // even when settingsChanged still says true because the device refused. If none was seen,
        // settingsChanged turning false is the sign to wait for, so it is polled until the
        // deadline.
        if (tracked || !m_openPlugin->settingsChanged())
            break;
        runEventsFor(pluginSavePollMs);
    }
}

// The member is cleared before the delete, so slots that run during the destructor find no open
// plug-in. The destroyed connection survives disconnectPlugin, and handlePluginDestroyed therefore
// still runs from this delete.
void MainWindow::deleteOpenPlugin()
{
    if (!m_openPlugin)
        return;
    disconnectPlugin();
    TavroPlugin *plugin = m_openPlugin;
    m_openPlugin = nullptr;
    delete plugin;
}

// Needs an open plug-in on entry. The window may refuse its close event; then the plug-in stays,
// false is returned, and the AES67 module is told of a change all the same.
bool MainWindow::closePluginWindow()
{
    // A plug-in that has already given up its window counts as agreeing.
    QWidget *window = m_openPlugin->mainWindow();
    const bool closed = !window || window->close();
    if (closed)
        deleteOpenPlugin();
    m_threads->getAES67Module()->AES67StreamsChanged();
    return closed;
}

bool MainWindow::closeOpenPlugin()
{
    // Taken before the question, because the plug-in can be gone by the time the answer is known,
    // and the AES67 module has to hear of that ending too.
    const bool wasOpen = m_openPlugin != nullptr;
    const int answer = askClosePlugin();
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Save)
        waitForPluginSave();
    bool closed = true;
    if (m_openPlugin) {
        closed = closePluginWindow();
    } else if (wasOpen) {
        // The plug-in went away during the Save wait.
        m_threads->getAES67Module()->AES67StreamsChanged();
    }
    return closed;
}

// Takes the same steps as closeOpenPlugin with a different meaning of the result: false says only
// that the question ended in Cancel, which includes a plug-in whose flags forbid closing.
bool MainWindow::askAndClosePlugin()
{
    const int answer = askClosePlugin();
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Save)
        waitForPluginSave();
    // A window that refuses does not hold up the program's close.
    if (m_openPlugin)
        closePluginWindow();
    return true;
}

// Both openers call this after closeOpenPlugin has agreed and before bindPlugin. The host gives up
// its widget, which is deleted here, and the flags set by the former plug-in are dropped so that
// they do not bind the next one.
void MainWindow::clearPluginHost()
{
    delete m_pluginHost->release();
    ui->actionSave_Snapshot->setVisible(false);
    ui->actionLoad_Snapshot->setVisible(false);
    m_pluginCannotClose = false;
    m_pluginCanOnlyCloseItself = false;
}

void MainWindow::embedPluginWindow(taDevice *device)
{
    QWidget *window = m_openPlugin->mainWindow();
    if (window) {
        if (auto *main = qobject_cast<QMainWindow *>(window)) {
            // With this attribute set, an accepted close would delete the window by itself.
            // Cleared, the close merely hides it, and its deletion is left to the code that owns
            // it.
            main->setAttribute(Qt::WA_DeleteOnClose, false);
            if (auto *bar = main->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly))
                bar->setSizeGripEnabled(false);
        }
        m_pluginHost->hold(window);
        if (device)
            device->emitPresenceChanged();
        // The presence signal may already have closed the plug-in. Shown, the host gets the
        // panel its room.
        if (m_openPlugin)
            window->show();
    }
    // Tested again because the presence signal may have closed the plug-in. The snapshot actions
    // then stay hidden, as clearPluginHost left them.
    if (m_openPlugin && m_openPlugin->factory() && m_openPlugin->factory()->hasPresets()) {
        ui->actionSave_Snapshot->setVisible(true);
        ui->actionLoad_Snapshot->setVisible(true);
    }
}

// The order matters: initPlugin gives the plug-in its device list and device before any connection
// of connectPlugin can deliver to it, and the window is shown last, when its signals already have
// receivers. The device is null for a tool from the menu. If createPlugin returns null, the host
// stays empty.
void MainWindow::bindPlugin(TavroPluginFactory *factory, taDevice *device)
{
    m_openPlugin = factory->createPlugin(this);
    if (!m_openPlugin)
        return;
    m_openPlugin->setDebugFromFramework(m_settings->value("mainwindow/debug", false).toBool());
    factory->initPlugin(m_openPlugin, allDevices, device);
    m_openPlugin->setNetInterface(m_netDialog->selectedIndex());
    connectPlugin();
    embedPluginWindow(device);
}

void MainWindow::actionOpenAppPlugin()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString name = action->data().toString();
    updateAllDevices();
    if (m_openPlugin)
        handleDeviceViewAction();
    // The lookup and the network test come before closeOpenPlugin, so an unknown name or a missing
    // network leaves the open plug-in running.
    TavroPluginFactory *factory = m_pluginManager->appFactory(name);
    if (!factory)
        return;
    const QStringList models = factory->modelIds();
    if (m_networkIndex < 0 && (models.contains("Preslo") || models.contains("Rondel"))) {
        QMessageBox box(QMessageBox::NoIcon, "No Network",
            "Plugin cannot open, as you are currently running without a network selected.",
            QMessageBox::Ok, this);
        centreOnOwner(&box);
        ShellPrompts::runBox(box);
        return;
    }
    if (!closeOpenPlugin())
        return;
    clearPluginHost();
    bindPlugin(factory, nullptr);
    // Whatever page was up (the log, the details): a tool is built on the device view, so show
    // it, as opening a device does.
    handleDeviceViewAction();
}

// Compares the device's firmware with the factory's minimum; an equal version passes. Types other
// than Dante and CTRL pass untested. On a refusal the box shown here runs events before false is
// returned.
bool MainWindow::firmwareSupported(taDevice *device, TavroPluginFactory *factory)
{
    quint32 minimum = 0;
    if (device->devType() == taDevice::DEV_TYPE_DANTE) {
        const quint32 capabilities = static_cast<DanteDevice *>(device)->capabilities();
        // Both bits are needed to skip the version test: 0x80000010 passes at once, while
        // 0x80000000 alone goes on to the comparison.
        if ((capabilities & 0x80000000u) && (capabilities & 0x10u))
            return true;
        minimum = m_threads->getDanteModule()->getDanteDevices()->shortVersionFromString(
            factory->minMcuVersion());
    } else if (device->devType() == taDevice::DEV_TYPE_CTRL) {
        minimum = m_threads->getVCTRLModule()->getVCTRLDevices()->versionFromString(
            factory->minMcuVersion());
    } else {
        return true;
    }
    if (device->mcuVersion() >= minimum)
        return true;
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setText("Warning:  Device MCU firmware version not supported.");
    box.setDetailedText("The software requires the device MCU firmware version \r\n"
                        "to be greater or equal to "
        + factory->minMcuVersion());
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    centreOnOwner(&box);
    ShellPrompts::runBox(box);
    return false;
}

void MainWindow::openDevPlugin()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const quint64 address = action->data().toULongLong();
    updateAllDevices();
    // The action only carries a number: take it as a record only while a hub still lists it.
    taDevice *device = nullptr;
    for (taDevice *listed : allDevices->devices()) {
        if (quint64(quintptr(listed)) == address)
            device = listed;
    }
    if (!device)
        return;
    // Closing the former plug-in runs events in which the record can be deleted. The raw pointer
    // must not be used after such a step until the guard has been read again.
    QPointer<taDevice> guard(device);
    if (m_openPlugin)
        handleDeviceViewAction();
    if (!closeOpenPlugin())
        return;
    clearPluginHost();
    if (!guard)
        return;
    // The former plug-in is closed by now, so a record without a factory, or one whose firmware is
    // too old, leaves the host empty.
    TavroPluginFactory *factory = device->pluginFactory();
    if (!factory)
        return;
    if (!firmwareSupported(device, factory) || !guard)
        return;
    bindPlugin(factory, device);
}

// The signatures are matched at run time: a misspelt one gives a warning and a dead connection,
// not a build error, so change them together with the classes they name. Most rows are queued,
// which lets the emitting code return before the slot runs. An automatic row calls its slot
// directly when both ends share a thread.
void MainWindow::connectPlugin()
{
    TavroPlugin *p = m_openPlugin;
    if (!p)
        return;
    DanteModule *dante = m_threads->getDanteModule();
    AES67Module *aes = m_threads->getAES67Module();
    VCTRLModule *vctrl = m_threads->getVCTRLModule();
    VelmarDanteConmon *conmon = dante->getConmon();
    const auto q = Qt::QueuedConnection;
    const auto a = Qt::AutoConnection;
    QList<QMetaObject::Connection> &c = m_pluginConnections;
    // Drops old handles only; forgetting a handle does not cut its connection.
    c.clear();
    // By signature: the plug-in carries its own copy of the framework classes.
    c << connect(p, SIGNAL(switchToDeviceView()), this, SLOT(handleDeviceViewAction()), q);
    c << connect(p, SIGNAL(logData(QString)), m_infoView, SLOT(addLine(QString)), q);
    c << connect(p, SIGNAL(updateMainWindowStatus(QString)), this, SLOT(updateStatus(QString)), a);
    c << connect(p, SIGNAL(pluginRequestClose()), this, SLOT(handlePluginRequestClose()), a);
    // Kept apart from the list so that disconnectPlugin leaves it in place: the snapshot actions
    // must still be hidden when the plug-in is deleted.
    m_pluginDestroyedConnection
        = connect(p, SIGNAL(destroyed(QObject *)), this, SLOT(handlePluginDestroyed(QObject *)), a);
    c << connect(p, SIGNAL(presetSave()), this, SLOT(presetSave()), a);
    c << connect(p, SIGNAL(danteReboot(QString)), dante, SLOT(danteReboot(QString)), q);
    c << connect(p, SIGNAL(danteUpdateVer(taDevice *, QString, uint, QString, qulonglong)), dante,
        SLOT(danteUpdateVer(taDevice *, QString, uint, QString, qulonglong)), q);
    c << connect(p, SIGNAL(stopVelmarCommands(QString, bool)), dante,
        SLOT(stopVelmarCommands(QString, bool)), a);
    c << connect(p, SIGNAL(removeDevice(QString)), dante, SLOT(removeDevice(QString)), q);
    c << connect(p, SIGNAL(sendVelmarAsciiMsg(QString, taDevice::e_dev_type, QByteArray)), this,
        SLOT(sendPluginCommand(QString, taDevice::e_dev_type, QByteArray)), q);
    c << connect(p, SIGNAL(sendVelmarAsciiMsgNoWait(QString, taDevice::e_dev_type, QByteArray)),
        this, SLOT(sendPluginCommandNoWait(QString, taDevice::e_dev_type, QByteArray)), q);
    c << connect(p, SIGNAL(sendVelmarAES67Msg(QString, taDevice::e_dev_type, QByteArray)), this,
        SLOT(sendPluginAES67Command(QString, taDevice::e_dev_type, QByteArray)), q);
    c << connect(p, SIGNAL(AES67StreamsChanged()), aes, SLOT(AES67StreamsChanged()), q);
    if (conmon)
        c << connect(conmon, SIGNAL(commandResponse(QString, QByteArray)), p,
            SLOT(recvVelmarAsciiMsg(QString, QByteArray)), q);
    // Replies from the conmon, Dante, AES67 and VCTRL objects meet in one slot, so the plug-in
    // need not know which route its command took.
    c << connect(dante, SIGNAL(commandResponse(QString, QByteArray)), p,
        SLOT(recvVelmarAsciiMsg(QString, QByteArray)), q);
    // The receiving end is a signal, so the plug-in re-emits the notice under the same name.
    // openChildPlugin below works alike.
    c << connect(dante, SIGNAL(mac_is_alive(QString, uint, QString)), p,
        SIGNAL(mac_is_alive(QString, uint, QString)), q);
    c << connect(aes, SIGNAL(commandControlResponse(QString, QByteArray)), p,
        SLOT(recvVelmarAsciiMsg(QString, QByteArray)), q);
    c << connect(aes, SIGNAL(StatusResponse(QString, QByteArray)), p,
        SLOT(recvAES67Status(QString, QByteArray)), q);
    c << connect(aes, SIGNAL(commandConfigResponse(QString, QByteArray)), p,
        SLOT(recvAES67Config(QString, QByteArray)), q);
    c << connect(aes->getAES67Devices(), SIGNAL(AES67DeviceApplyConfig(QString)), p,
        SLOT(applyAES67Config(QString)), q);
    c << connect(vctrl, SIGNAL(commandControlResponse(QString, QByteArray)), p,
        SLOT(recvVelmarAsciiMsg(QString, QByteArray)), q);
    if (conmon) {
        c << connect(
            p, SIGNAL(subScribeMetering(QString)), conmon, SLOT(subscribeMetering(QString)), q);
        c << connect(
            p, SIGNAL(unSubScribeMetering(QString)), conmon, SLOT(unSubscribeMetering(QString)), q);
        // Posted to the Dante thread: wake its pump so the request does not wait out a select.
        c << connect(p, SIGNAL(subScribeMetering(QString)), dante, SLOT(wakeDanteThread()), a);
        c << connect(p, SIGNAL(unSubScribeMetering(QString)), dante, SLOT(wakeDanteThread()), a);
        c << connect(conmon, SIGNAL(meterData(QString, QVector<quint8>, QVector<quint8>)), p,
            SLOT(handleMetering(QString, QVector<quint8>, QVector<quint8>)), q);
    }
    // Being queued, a flag takes effect when control returns to the event loop; an askClosePlugin
    // that runs before then still sees the old value.
    c << connect(
        p, SIGNAL(setPluginCannotClose(bool)), this, SLOT(handleSetPluginCannotClose(bool)), q);
    c << connect(p, SIGNAL(setPluginCanOnlyBeClosedByPlugin(bool)), this,
        SLOT(handleSetPluginCanOnlyCloseByPlugin(bool)), q);
    c << connect(p, SIGNAL(block_close_event(bool)), this, SLOT(handle_block_close_event(bool)), q);
    c << connect(this, SIGNAL(openChildPlugin(TavroPluginFactory *)), p,
        SIGNAL(openChildPlugin(TavroPluginFactory *)), q);
    c << connect(p, SIGNAL(getPlugin(QString)), this, SLOT(handleGetPlugin(QString)), q);
}

// Works from the stored handles, so a second call finds an empty list and does nothing. Calls that
// were queued before the cut are not taken back.
void MainWindow::disconnectPlugin()
{
    // Every row but the destroyed one, whatever the conmon state is now.
    for (const QMetaObject::Connection &connection : qAsConst(m_pluginConnections))
        disconnect(connection);
    m_pluginConnections.clear();
}

// Follows the same path as any other close, questions included, so the request can end with the
// plug-in still open.
void MainWindow::handlePluginRequestClose()
{
    closeOpenPlugin();
}

// Runs from the QObject destructor, when the plug-in part of the object is gone, so the address is
// compared and nothing is called on it. It clears the member for a plug-in destroyed by other
// means than deleteOpenPlugin. A notice about some other object leaves the open plug-in alone.
void MainWindow::handlePluginDestroyed(QObject *object)
{
    ui->actionSave_Snapshot->setVisible(false);
    ui->actionLoad_Snapshot->setVisible(false);
    ui->treeView->setFocus();
    if (object == static_cast<QObject *>(m_openPlugin) || !m_openPlugin)
        m_openPlugin = nullptr;
}

void MainWindow::handleSetPluginCannotClose(bool cannot)
{
    m_pluginCannotClose = cannot;
}

void MainWindow::handleSetPluginCanOnlyCloseByPlugin(bool only)
{
    m_pluginCanOnlyCloseItself = only;
}

void MainWindow::handle_block_close_event(bool block)
{
    m_blockClose = block;
}

// The answer travels back by signal: connectPlugin has tied openChildPlugin to the plug-in's
// signal of that name. The factory can be null when the lookup finds none.
void MainWindow::handleGetPlugin(QString model)
{
    emit openChildPlugin(m_pluginManager->findFactory(0xFFFFFFFF, model, true));
}

void MainWindow::handleShowAboutPlugins()
{
    m_pluginManager->showAboutPlugins();
}

// Needs an open plug-in with a factory; presetLoad and presetSave test for both. Recall passes no
// lock because presetLoad has already turned a locked device away, while saving goes ahead on a
// locked device and tells the dialog about the lock.
void MainWindow::showPresetsDialog(bool recallMode)
{
    TavroPluginFactory *factory = m_openPlugin->factory();
    Presets dialog(this);
    dialog.setStyle(style());
    taDevice *device = m_openPlugin->device();
    if (recallMode)
        dialog.configure(
            true, factory->presetCount(), m_openPlugin->hasSnapshotSyncOption(), false);
    else
        dialog.configure(false, factory->presetCount(), false, device && device->paramLock());
    centreOnOwner(&dialog);
    ShellPrompts::runDialog(dialog);
}

void MainWindow::presetLoad()
{
    if (m_openPlugin && m_openPlugin->factory() && m_openPlugin->factory()->hasPresets()) {
        taDevice *device = m_openPlugin->device();
        if (device && device->paramLock()) {
            QMessageBox box(QMessageBox::NoIcon, "Device Parameter Lock",
                "This device is parameter locked.", QMessageBox::Ok, this);
            centreOnOwner(&box);
            ShellPrompts::runBox(box);
        } else {
            showPresetsDialog(true);
        }
    }
    activateWindow();
    setFocus();
}

void MainWindow::presetSave()
{
    if (m_openPlugin && m_openPlugin->factory() && m_openPlugin->factory()->hasPresets())
        showPresetsDialog(false);
    activateWindow();
    setFocus();
}

// The route is settled before anything is sent, and a dropped command reaches neither the hook nor
// a module. An installed hook takes the command in place of the modules. The conmon route is
// addressed by name alone; the other three also use the address and port found by the routing.
void MainWindow::sendPluginCommand(QString devName, taDevice::e_dev_type type, QByteArray command)
{
    const PluginCommandRoute route = PluginRouting::routeCommand(
        allDevices, m_threads->getDanteModule()->getDanteDevices(), devName, type);
    if (route.kind == PluginCommandRoute::Drop)
        return;
    if (PluginRouting::sendHook) {
        PluginRouting::sendHook(route, command);
        return;
    }
    switch (route.kind) {
    case PluginCommandRoute::DanteUdp:
        m_threads->getDanteModule()->sendUdpCommand(route.name, command, route.address, route.port);
        break;
    case PluginCommandRoute::DanteConmon:
        m_threads->getDanteModule()->sendConmonCommand(route.name, command);
        break;
    case PluginCommandRoute::AES67Control:
        m_threads->getAES67Module()->sendControlCommand(
            route.name, command, route.address, route.port);
        break;
    case PluginCommandRoute::VCTRLControl:
        m_threads->getVCTRLModule()->sendControlCommand(
            route.name, command, route.address, route.port);
        break;
    default:
        break;
    }
}

// Does the same as sendPluginCommand; it gives the plug-in's second signal a slot of its own.
void MainWindow::sendPluginCommandNoWait(
    QString devName, taDevice::e_dev_type type, QByteArray command)
{
    sendPluginCommand(devName, type, command);
}

// Has a single destination, so no switch is needed. The JSON goes out through sendConfigCommand,
// where sendPluginCommand uses sendControlCommand for the same module.
void MainWindow::sendPluginAES67Command(QString devName, taDevice::e_dev_type type, QByteArray json)
{
    const PluginCommandRoute route = PluginRouting::routeAES67Command(allDevices, devName, type);
    if (route.kind == PluginCommandRoute::Drop)
        return;
    if (PluginRouting::sendHook) {
        PluginRouting::sendHook(route, json);
        return;
    }
    m_threads->getAES67Module()->sendConfigCommand(route.name, json, route.address, route.port);
}
