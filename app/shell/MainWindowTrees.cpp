/*
 * Keeps the trees of Dante devices, AES67 devices, AES67 streams and VCTRL devices in step with
 * the lists their modules own, and opens a device's plug-in on a double click. The modules' add,
 * remove and delete signals carry a position in a list; the slots turn it into a record, and for
 * an existing record they look up its row separately, since the two numbers can differ. Change
 * notices for devices also look at the network adapter and, when it is down, post a shared warning
 * that appears later from the event loop. They refresh the merged device list as well, and can
 * dismiss the plug-in's save question once its device is offline.
 */
#include "MainWindow.h"
#include "ShellPlatform.h"

#include "ShellPrompts.h"
#include "TavroThreads.h"
#include "ui_MainWindow.h"

#include <AES67Device.h>
#include <AES67DeviceTreeModel.h>
#include <AES67Devices.h>
#include <AES67Stream.h>
#include <AES67StreamTreeModel.h>
#include <AES67Streams.h>
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DevTreeItemBase.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TreeModel.h>
#include <VCTRLDevice.h>
#include <VCTRLDeviceTreeModel.h>
#include <VCTRLDevices.h>
#include <taDevices.h>

#include <AES67Module.h>
#include <DanteModule.h>
#include <VCTRLModule.h>

#include <QAction>
#include <QMessageBox>

namespace {

// Entry idx of the list's records of that type (what the list's typed snapshot holds there),
// found without building the snapshot or walking the list: the rows of a large tree come one at
// a time.
template <typename T> T *entryAt(const taDevices *list, taDevice::e_dev_type type, int idx)
{
    // The cast is unchecked and relies on the caller asking for the type that belongs to T, which
    // is why the wrappers below pair each class with its own type value. Null stays null through
    // the cast, and the slots test for it.
    return static_cast<T *>(list->entryOfType(type, idx));
}

DanteDevice *danteAt(TavroThreads *threads, int idx)
{
    return entryAt<DanteDevice>(
        threads->getDanteModule()->getDanteDevices(), taDevice::DEV_TYPE_DANTE, idx);
}

AES67Device *aes67At(TavroThreads *threads, int idx)
{
    return entryAt<AES67Device>(
        threads->getAES67Module()->getAES67Devices(), taDevice::DEV_TYPE_AES67, idx);
}

AES67Stream *streamAt(TavroThreads *threads, int idx)
{
    return entryAt<AES67Stream>(
        threads->getAES67Module()->getAES67Streams(), taDevice::DEV_TYPE_AES67_STREAM, idx);
}

VCTRLDevice *ctrlAt(TavroThreads *threads, int idx)
{
    return entryAt<VCTRLDevice>(
        threads->getVCTRLModule()->getVCTRLDevices(), taDevice::DEV_TYPE_CTRL, idx);
}

// The variant holds the record's address and not a copy, so the record has to outlive the row. The
// slots that delete a record take its row out first.
void storeRecord(QAbstractItemModel *model, const QModelIndex &index, taDevice *device)
{
    model->setData(index, QVariant::fromValue<QObject *>(device), Qt::EditRole);
}

// The top-level row that shows the record; -1 when none does. The AES67 lists keep records
// whose rows were removed, so list positions and rows can differ.
int rowOfRecord(DevTreeModelBase *model, const taDevice *device)
{
    return model->topLevelRow(device);
}

bool appendRow(QAbstractItemModel *model, QTreeView *view, taDevice *device)
{
    // Rows are numbered from 0, so the count before the insert is the number of the new last row:
    // with 3 rows present, the record goes into row 3.
    const int row = model->rowCount();
    model->insertRows(row, 1);
    storeRecord(model, model->index(row, 0), device);
    view->viewport()->update();
    return true;
}

bool refreshRow(DevTreeModelBase *model, QTreeView *view, const taDevice *device)
{
    // A record without a row gives -1, for which the model returns an invalid index. No
    // dataChanged is sent then, and the result is true all the same.
    const QModelIndex index = model->index(rowOfRecord(model, device), 0);
    if (index.isValid())
        emit model->dataChanged(index, index, {});
    view->viewport()->update();
    return true;
}

// A record whose row has already gone is no error; nothing is removed then.
void removeRow(DevTreeModelBase *model, const taDevice *device)
{
    const int row = rowOfRecord(model, device);
    if (row >= 0)
        model->removeRows(row, 1);
}

// The channel count of the first "rtpmap" attribute line: -1 when there is none; 0 for a
// line without a readable count.
int rtpmapChannels(const AES67Stream *stream)
{
    const QStringList lines = stream->sdp().value('a');
    for (const QString &line : lines) {
        // For "rtpmap:98 L24/48000/8" the part after the colon splits at the slashes into "98
        // L24", "48000" and "8", which gives 8. Without the last piece value(2) is empty and toInt
        // returns 0. Later rtpmap lines are not looked at.
        const QStringList parts = line.split(':');
        if (parts.first() != "rtpmap")
            continue;
        const QStringList pieces = parts.value(1).split('/');
        return pieces.value(2).toInt();
    }
    return -1;
}

} // namespace

// To be called once, after the modules and the trees exist: these connections are not unique, and
// a second call would make the slots run twice for a notice, adding rows twice.
void MainWindow::connectTreeHubs()
{
    QObject *dante = m_threads->getDanteModule();
    connect(dante, SIGNAL(danteThreadsDeviceAdd(int)), this, SLOT(addDevice(int)));
    connect(dante, SIGNAL(danteThreadsDeviceRemove(int)), this, SLOT(removeDevice(int)));
    connect(dante, SIGNAL(danteThreadsDeviceDel(int)), this, SLOT(delDevice(int)));
    // A channel change rebuilds the child rows, whereas a new latency or flow count below only has
    // the device's own row redrawn.
    connect(dante, SIGNAL(danteThreadsDeviceChannelsChanged(int)), this, SLOT(updateChannels(int)));
    connect(dante, SIGNAL(danteThreadsDeviceRxLatencyChanged(int)), this, SLOT(updateDevice(int)));
    connect(dante, SIGNAL(danteThreadsDeviceTxFlowsChanged(int)), this, SLOT(updateDevice(int)));
    connect(dante, SIGNAL(danteThreadsDevDataChanged(DanteDevice *)), this,
        SLOT(handleDeviceDataChanged(DanteDevice *)));
    QObject *aesList = m_threads->getAES67Module()->getAES67Devices();
    connect(aesList, SIGNAL(AES67DevicesDevAdded(int)), this, SLOT(addAES67Device(int)));
    connect(aesList, SIGNAL(AES67DevicesDevRemoved(int)), this, SLOT(removeAES67Device(int)));
    connect(aesList, SIGNAL(AES67DevicesDevDeleted(int)), this, SLOT(delAES67Device(int)));
    connect(aesList, SIGNAL(AES67DevicesDataChanged(AES67Device *)), this,
        SLOT(handleAES67DeviceDataChanged(AES67Device *)));
    QObject *streams = m_threads->getAES67Module()->getAES67Streams();
    connect(streams, SIGNAL(AES67StreamsDevAdded(int)), this, SLOT(addAES67Stream(int)));
    connect(streams, SIGNAL(AES67StreamsDevRemoved(int)), this, SLOT(removeAES67Stream(int)));
    connect(streams, SIGNAL(AES67StreamsDevDeleted(int)), this, SLOT(delAES67Stream(int)));
    connect(streams, SIGNAL(AES67StreamsDataChanged(AES67Stream *)), this,
        SLOT(handleAES67StreamDataChanged(AES67Stream *)));
    QObject *ctrl = m_threads->getVCTRLModule()->getVCTRLDevices();
    connect(ctrl, SIGNAL(VCTRLDevicesDevAdded(int)), this, SLOT(addVCTRLDevice(int)));
    connect(ctrl, SIGNAL(VCTRLDevicesDevRemoved(int)), this, SLOT(removeVCTRLDevice(int)));
    connect(ctrl, SIGNAL(VCTRLDevicesDevDeleted(int)), this, SLOT(delVCTRLDevice(int)));

    connect(ui->treeView, SIGNAL(itemDblClick(QString)), this,
        SLOT(handleDevTreeItemDblClick(QString)));
    connect(ui->aesdevs_treeView, SIGNAL(itemDblClick(QString)), this,
        SLOT(handleAESDevTreeItemDblClick(QString)));
    connect(ui->vctrl_treeView, SIGNAL(itemDblClick(QString)), this,
        SLOT(handleVCTRLDevTreeItemDblClick(QString)));
    connect(ui->treeView, SIGNAL(customContextMenuRequested(QPoint)), this,
        SLOT(onCustomContextMenuRequested(QPoint)));
    connect(ui->aesdevs_treeView, SIGNAL(customContextMenuRequested(QPoint)), this,
        SLOT(onAESCustomContextMenuRequested(QPoint)));
    connect(ui->vctrl_treeView, SIGNAL(customContextMenuRequested(QPoint)), this,
        SLOT(onVCTRLCustomContextMenuRequested(QPoint)));
    connect(ui->actionRefresh_Devic_List, SIGNAL(triggered()), this, SLOT(refresh()));
    connect(ui->actionDante_Controller, SIGNAL(triggered()), this, SLOT(startDanteController()));
    connect(ui->actionHelp_View, SIGNAL(triggered()), this, SLOT(handleHelpViewAction()));
}

// Gives a record its factory unless it has one already, is of another type, or registerPlugins has
// not yet installed the lookup. The manufacturer must agree too, because two makers may use the
// same model name. With no match the record simply stays without a factory.
void MainWindow::attachFactory(taDevice *device, taDevice::e_dev_type listType)
{
    if (device->pluginFactory() || device->devType() != listType || !m_factoryLookup)
        return;
    TavroPluginFactory *factory = m_factoryLookup(device->mcuVersion(), device->model());
    if (factory && factory->manufacturerName() == device->manufacturer())
        device->setPluginFactory(factory);
}

// No factory is attached here, unlike for AES67 and VCTRL devices: the Dante module got a finder
// of its own in registerPlugins.
bool MainWindow::addDevice(int devIdx)
{
    DanteDevice *dev = danteAt(m_threads, devIdx);
    if (!dev)
        return false;
    return appendRow(m_danteTreeModel, ui->treeView, dev);
}

bool MainWindow::addAES67Device(int devIdx)
{
    AES67Module *hub = m_threads->getAES67Module();
    // A notice that arrives before the module is initialised adds no row; the stream and VCTRL
    // slots hold to the same rule.
    if (!hub->isInitialized())
        return false;
    AES67Device *dev = aes67At(m_threads, devIdx);
    if (!dev)
        return false;
    // Done before the row is added, so that whatever reads the record because of the new row
    // already finds its factory.
    attachFactory(dev, taDevice::DEV_TYPE_AES67);
    return appendRow(m_aesTreeModel, ui->aesdevs_treeView, dev);
}

bool MainWindow::addAES67Stream(int devIdx)
{
    AES67Module *hub = m_threads->getAES67Module();
    if (!hub->isInitialized())
        return false;
    AES67Stream *stream = streamAt(m_threads, devIdx);
    if (!stream)
        return false;
    return appendRow(m_streamTreeModel, ui->aesstreams_treeView, stream);
}

bool MainWindow::addVCTRLDevice(int devIdx)
{
    VCTRLModule *hub = m_threads->getVCTRLModule();
    if (!hub->isInitialized())
        return false;
    VCTRLDevice *dev = ctrlAt(m_threads, devIdx);
    if (!dev)
        return false;
    attachFactory(dev, taDevice::DEV_TYPE_CTRL);
    return appendRow(m_ctrlTreeModel, ui->vctrl_treeView, dev);
}

// Despite the name, the row stays: an offline device is redrawn and remains in the tree until
// delDevice takes it out. The three remove slots that follow work the same way.
bool MainWindow::removeDevice(int devIdx)
{
    DanteDevice *dev = danteAt(m_threads, devIdx);
    if (!dev)
        return false;
    return refreshRow(m_danteTreeModel, ui->treeView, dev);
}

bool MainWindow::removeAES67Device(int devIdx)
{
    AES67Device *dev = aes67At(m_threads, devIdx);
    if (!dev)
        return false;
    return refreshRow(m_aesTreeModel, ui->aesdevs_treeView, dev);
}

bool MainWindow::removeAES67Stream(int devIdx)
{
    AES67Stream *stream = streamAt(m_threads, devIdx);
    if (!stream)
        return false;
    return refreshRow(m_streamTreeModel, ui->aesstreams_treeView, stream);
}

bool MainWindow::removeVCTRLDevice(int devIdx)
{
    VCTRLDevice *dev = ctrlAt(m_threads, devIdx);
    if (!dev)
        return false;
    return refreshRow(m_ctrlTreeModel, ui->vctrl_treeView, dev);
}

bool MainWindow::delDevice(int devIdx)
{
    DanteDevices *list = m_threads->getDanteModule()->getDanteDevices();
    DanteDevice *dev = danteAt(m_threads, devIdx);
    if (!dev)
        return false;
    // The row is found through the record, so it has to go while the record still exists. The
    // merged list is emptied next, and the record itself leaves its list last.
    removeRow(m_danteTreeModel, dev);
    // The record goes: nothing of the window may keep pointing at it.
    allDevices->clear();
    list->removeDeviceByName(dev->name(), taDevice::DEV_TYPE_DANTE);
    return true;
}

// Takes out the row alone. The AES67 list keeps the record, so the merged list can go on holding
// it; delAES67Stream does the same for streams.
bool MainWindow::delAES67Device(int devIdx)
{
    AES67Device *dev = aes67At(m_threads, devIdx);
    if (!dev)
        return false;
    removeRow(m_aesTreeModel, dev);
    return true;
}

bool MainWindow::delAES67Stream(int devIdx)
{
    AES67Stream *stream = streamAt(m_threads, devIdx);
    if (!stream)
        return false;
    removeRow(m_streamTreeModel, stream);
    return true;
}

// Follows delDevice and not the AES67 slots: the record itself is removed from its list, so the
// row and the merged list must let go of it beforehand.
bool MainWindow::delVCTRLDevice(int devIdx)
{
    VCTRLDevices *list = m_threads->getVCTRLModule()->getVCTRLDevices();
    VCTRLDevice *dev = ctrlAt(m_threads, devIdx);
    if (!dev)
        return false;
    removeRow(m_ctrlTreeModel, dev);
    allDevices->clear();
    list->removeDeviceByName(dev->name(), taDevice::DEV_TYPE_CTRL);
    return true;
}

// Redraws the device's row if it has one. A device without a row still counts as handled, while
// updateChannels returns false in that case.
bool MainWindow::updateDevice(int devIdx)
{
    DanteDevice *dev = danteAt(m_threads, devIdx);
    if (!dev)
        return false;
    const QModelIndex index = m_danteTreeModel->index(rowOfRecord(m_danteTreeModel, dev), 0);
    if (index.isValid())
        emit m_danteTreeModel->dataChanged(index, index, {});
    return true;
}

bool MainWindow::updateChannels(int devIdx)
{
    DanteDevice *dev = danteAt(m_threads, devIdx);
    if (!dev)
        return false;
    const QModelIndex index = m_danteTreeModel->index(rowOfRecord(m_danteTreeModel, dev), 0);
    if (!index.isValid())
        return false;
    // The old child rows go as a whole and are built anew: 2 transmit and 4 receive names make 6
    // rows. The tests for zero here and below keep empty ranges from the model, since Qt expects
    // the last row of an insert or removal not to lie before the first.
    const int n = m_danteTreeModel->rowCount(index);
    if (n > 0)
        m_danteTreeModel->removeRows(0, n, index);
    const int count = dev->txChannelNames().size() + dev->rxChannelNames().size();
    if (count > 0)
        m_danteTreeModel->insertRows(0, count, index);
    // The child rows all store the same device, so the stored record alone does not tell one
    // channel from another.
    for (int row = 0; row < count; ++row)
        storeRecord(m_danteTreeModel, m_danteTreeModel->index(row, 0, index), dev);
    return true;
}

void MainWindow::showAdapterWarning()
{
    QMessageBox box(QMessageBox::Warning, QString(), "Warning:  Network Interface issues",
        QMessageBox::Ok, this);
    box.setInformativeText(
        "The active network adapter is not functioning properly.\r\n\r\n"
        "Please check to ensure that the network adapter is enabled and connected properly to "
        "the audio network.\r\n\r\n"
        "If you're using a USB to Ethernet network adapter, please ensure the adapter is "
        "plugged in.\r\n");
    box.setDefaultButton(QMessageBox::Ok);
    showBox(box);
}

// Both change handlers are cut off while the box is up, so neither runs again inside it.
void MainWindow::setChangeHandlersConnected(bool connected)
{
    QObject *aesList = m_threads->getAES67Module()->getAES67Devices();
    QObject *dante = m_threads->getDanteModule();
    if (connected) {
        // Unique, because connectTreeHubs makes the same two connections. If they are still in
        // place, nothing is added and a notice does not run its handler twice.
        connect(aesList, SIGNAL(AES67DevicesDataChanged(AES67Device *)), this,
            SLOT(handleAES67DeviceDataChanged(AES67Device *)), Qt::UniqueConnection);
        connect(dante, SIGNAL(danteThreadsDevDataChanged(DanteDevice *)), this,
            SLOT(handleDeviceDataChanged(DanteDevice *)), Qt::UniqueConnection);
    } else {
        disconnect(aesList, SIGNAL(AES67DevicesDataChanged(AES67Device *)), this,
            SLOT(handleAES67DeviceDataChanged(AES67Device *)));
        disconnect(dante, SIGNAL(danteThreadsDevDataChanged(DanteDevice *)), this,
            SLOT(handleDeviceDataChanged(DanteDevice *)));
    }
}

void MainWindow::warnAdapterDown(bool closePlugin)
{
    setChangeHandlersConnected(false);
    // Closes the window directly and not through askClosePlugin, so no save question comes up
    // while the adapter is down. A window that refuses the close, or a plug-in without a window,
    // leaves the plug-in in place, and the warning follows in either case.
    if (closePlugin && m_openPlugin) {
        m_pluginCannotClose = false;
        m_pluginCanOnlyCloseItself = false;
        QWidget *window = m_openPlugin->mainWindow();
        if (window && window->close()) {
            disconnectPlugin();
            delete m_openPlugin;
            m_openPlugin = nullptr;
        }
        m_threads->getAES67Module()->AES67StreamsChanged();
    }
    showAdapterWarning();
    setChangeHandlersConnected(true);
}

// The box runs a nested event loop, and the change notice that found the adapter down comes
// from inside a hub's slot: the box waits until that notice, and the code that raised it, have
// returned, and the notices that come meanwhile share it. A deferred deletion gives that wait:
// it runs only once control is back in the event loop that delivered the notice, not in the
// loops that a hub runs while it is re-pointed to another interface (it processes events while
// it waits for its threads), so one switch of interfaces shows one box.
void MainWindow::postAdapterWarning(bool closePlugin)
{
    // Notices that share the box add up: one request to close the plug-in is enough, and a later
    // notice with false does not take it back.
    m_adapterWarningClosesPlugin = m_adapterWarningClosesPlugin || closePlugin;
    if (m_adapterWarningPosted)
        return;
    m_adapterWarningPosted = true;
    // Without a parent: the window's own teardown must not run the box.
    auto *token = new QObject;
    // The window is the context of the connection, so if it is destroyed before the token, the
    // lambda does not run.
    connect(token, &QObject::destroyed, this, [this] {
        const bool close = m_adapterWarningClosesPlugin;
        m_adapterWarningClosesPlugin = false;
        warnAdapterDown(close);
        // Reset once the box has been answered, so a notice that arrives while it is up does not
        // post another.
        m_adapterWarningPosted = false;
    });
    token->deleteLater();
}

// Ends a save question that has lost its point: the device is gone and cannot store. Another
// device going offline leaves the question up, because the record must be the plug-in's own.
// askClosePlugin then sees the absent device and answers Close.
void MainWindow::rejectConfigurationQuestion(taDevice *dev)
{
    if (m_openPlugin && !dev->isPresent() && m_openPlugin->device() == dev && m_configWarning)
        m_configWarning->reject();
}

void MainWindow::handleDeviceDataChanged(DanteDevice *dev)
{
    if (m_networkIndex == -1)
        return;
    if (m_networkIndex != m_netInterfaceIdx) {
        m_netInterface = QNetworkInterface::interfaceFromIndex(m_networkIndex);
        m_netInterfaceIdx = m_networkIndex;
    }
    const auto flags = m_netInterface.flags();
    // Up alone is not enough; the interface must also be running. Posting returns at once, so the
    // rest of the notice is handled before the box appears.
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
        postAdapterWarning(true);
    // A null record is accepted as a notice without a device: the adapter has been looked at, and
    // the steps that need a record are left out.
    if (!dev)
        return;
    updateAllDevices();
    const int row = rowOfRecord(m_danteTreeModel, dev);
    if (row >= 0) {
        const QModelIndex index = m_danteTreeModel->index(row, 0);
        emit m_danteTreeModel->dataChanged(index, index, {});
    }
    rejectConfigurationQuestion(dev);
}

void MainWindow::handleAES67DeviceDataChanged(AES67Device *dev)
{
    if (m_networkIndex == -1 || !m_threads->getAES67Module()->isInitialized())
        return;
    // Passes false, so an AES67 notice by itself does not ask for the plug-in to be closed. If a
    // Dante notice shares the box, its true prevails.
    if (!m_interfaceCheck.upAndRunning(m_networkIndex))
        postAdapterWarning(false);
    if (!dev)
        return;
    updateAllDevices();
    const int row = rowOfRecord(m_aesTreeModel, dev);
    if (row >= 0) {
        const QModelIndex index = m_aesTreeModel->index(row, 0);
        emit m_aesTreeModel->dataChanged(index, index, {});
    }
    rejectConfigurationQuestion(dev);
}

// Adds 1.44 Mbps for a channel and 0.054 for a stream. Two present streams with 8 and 2 channels
// give 10 * 1.44 + 2 * 0.054 = 14.508, shown as "Bandwidth: 14.508 Mbps". Null and absent streams
// add nothing.
QString MainWindow::bandwidthText(const QVector<AES67Stream *> &streams)
{
    int count = 0;
    double mbps = 0.0;
    for (const AES67Stream *stream : streams) {
        if (!stream || !stream->isPresent())
            continue;
        // A stream without a readable count carries no audio in the estimate.
        const int channels = qMax(0, rtpmapChannels(stream));
        count += 1;
        mbps += channels * 1.44;
    }
    mbps += count * 0.054;
    return "Bandwidth: " + QString::number(mbps, 'g', 6) + " Mbps  ";
}

void MainWindow::handleAES67StreamDataChanged(AES67Stream *stream)
{
    AES67Module *hub = m_threads->getAES67Module();
    if (!hub->isInitialized())
        return;
    AES67Streams *list = hub->getAES67Streams();
    const QVector<AES67Stream *> snapshot = list->aes67Streams();
    // The total covers the whole list, so it is brought up to date before the record is looked at;
    // a notice with a null stream still refreshes the label.
    m_bandwidthLabel->setText(bandwidthText(snapshot));
    if (!stream || list->findByName(stream->name()) != stream)
        return;
    updateAllDevices();
    // A stream takes its manufacturer from the AES67 device at the same address. When no device is
    // found there, the value it had is kept.
    if (AES67Device *dev = hub->getAES67Devices()->findByAddress(stream->address()))
        stream->setManufacturer(dev->manufacturer());
    const int row = rowOfRecord(m_streamTreeModel, stream);
    if (row < 0)
        return;
    const QModelIndex index = m_streamTreeModel->index(row, 0);
    const int v = m_streamTreeModel->rowCount(index);
    const int k = rtpmapChannels(stream);
    bool hasRtpmap = false;
    for (const QString &line : stream->sdp().value('a'))
        hasRtpmap |= line.split(':').first() == "rtpmap";
    // Here v is the number of child rows now and k the number of channels wanted. With v = 2 and k
    // = 8 the two rows are replaced by eight; with equal numbers the rows stay and only their
    // record is stored again. A count of 0 removes the children, and a stream without an rtpmap
    // line keeps the rows it has.
    if (hasRtpmap) {
        if (k > 0) {
            if (v == 0) {
                m_streamTreeModel->insertRows(0, k, index);
            } else if (k != v) {
                m_streamTreeModel->removeRows(0, v, index);
                m_streamTreeModel->insertRows(0, k, index);
            }
            for (int child = 0; child < k; ++child)
                storeRecord(m_streamTreeModel, m_streamTreeModel->index(child, 0, index), stream);
        } else if (v > 0) {
            m_streamTreeModel->removeRows(0, v, index);
        }
    }
    emit m_streamTreeModel->dataChanged(index, index, {});
}

void MainWindow::showDeviceOffline()
{
    QMessageBox box(QMessageBox::Warning, "Warning:  Device offline",
        QString("Communications compromised - Please check the following: \n")
            + "1) The PC network interface IP address is in the same subnet as the device.\n"
            + "2) Any multicast filtering is appropriately configured in the network\n"
            + "    switch hardware and is not blocking traffic.\n"
            + "3) Firewall or anti-virus applications are not blocking traffic.\n"
            + "4) IPv6 may need to be disabled for the network interface in use.\n",
        QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    showBox(box);
}

// openDevPlugin learns its device from the action that sent the signal, so a temporary action is
// made to carry the address as a number. An absent device gets the offline notice and no attempt
// to open.
void MainWindow::openRecord(taDevice *device)
{
    if (!device)
        return;
    if (!device->isPresent()) {
        showDeviceOffline();
        return;
    }
    auto *action = new QAction(this);
    action->setData(QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(device)));
    connect(action, SIGNAL(triggered()), this, SLOT(openDevPlugin()));
    // Runs the slot directly, so this returns after the opening is finished or refused, with any
    // boxes answered. Events in between may have deleted the record, so device is not used from
    // here on.
    action->trigger();
    disconnect(action, nullptr, this, nullptr);
    delete action;
    // Shown whatever came of the attempt, so a refused opening ends on the device view as well.
    handleDeviceViewAction();
}

// The view sends a name and not a pointer, and the record is looked up at the moment of the click.
// An unknown name gives null, which openRecord ignores. The two slots below do the same with their
// own lists.
void MainWindow::handleDevTreeItemDblClick(QString name)
{
    openRecord(m_threads->getDanteModule()->getDanteDevices()->findByName(name));
}

void MainWindow::handleAESDevTreeItemDblClick(QString name)
{
    openRecord(m_threads->getAES67Module()->getAES67Devices()->findByName(name));
}

void MainWindow::handleVCTRLDevTreeItemDblClick(QString name)
{
    openRecord(m_threads->getVCTRLModule()->getVCTRLDevices()->findByName(name));
}
