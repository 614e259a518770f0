/*
 * Builds the context menus of the Dante, AES67 and control device trees and handles several of
 * their actions. Each tree's handler gets a menu and the clicked row's record from startMenu(),
 * adds status and info lines, lets addActionEntries() add the commands the device's state permits,
 * and hands the menu to runMenu(), which shows and deletes it. Device actions carry their record
 * as a number that senderRecord() checks before use, while channel rows carry a persistent model
 * index instead. Discovery restart and the list of devices outside the subnet are handled here as
 * well.
 */
#include "MainWindow.h"
#include "WindowCentring.h"

#include "DeviceMenus.h"

#include "ChannelRenameDialog.h"
#include "CompromisedDevicesDialog.h"
#include "ShellPrompts.h"
#include "TavroThreads.h"
#include "ui_MainWindow.h"

#include <AES67Device.h>
#include <AES67DeviceTreeModel.h>
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DevTreeItemBase.h>
#include <TreeModel.h>
#include <VCTRLDevice.h>
#include <VCTRLDeviceTreeModel.h>
#include <VCompromisedDevices.h>
#include <aes67DevTreeProxyModel.h>
#include <devTreeProxyModel.h>
#include <taDevices.h>
#include <velmarCtrlDevTreeProxyModel.h>

#include <AES67Module.h>
#include <DanteModule.h>
#include <DevDisco.h>
#include <VCTRLModule.h>
#include <VCompromisedModule.h>

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>

namespace DeviceMenus {

// Shows a menu and returns the chosen action. It must hold a callable, since MainWindow::runMenu()
// calls it without a check.
std::function<QAction *(QMenu &, const QPoint &)> runMenu;

void restoreDefaults()
{
    runMenu = [](QMenu &menu, const QPoint &pos) { return menu.exec(pos); };
}

namespace {
// Must stay below runMenu: initialisation follows the order of definition, and the default can
// only be assigned to a constructed object.
const bool defaultsSet = (restoreDefaults(), true);
}

} // namespace DeviceMenus

namespace {

QString hex(quint32 value)
{
    // Lower-case digits without padding: 255 gives "0xff" and 0 gives "0x0".
    return "0x" + QString::number(value, 16);
}

void addInfoLine(QMenu *info, const QString &text)
{
    // Disabled, so the line can be read but not chosen.
    info->addAction(text)->setEnabled(false);
}

// The record behind an action's data: the pointer as an unsigned 64-bit number, accepted only
// while the record is still listed in one of the hubs' lists.
taDevice *senderRecord(QObject *sender, taDevices *known)
{
    auto *action = qobject_cast<QAction *>(sender);
    // Rejects a call that did not come from an action, or whose action carries no number.
    if (!action || !action->data().canConvert<qulonglong>())
        return nullptr;
    auto *device = reinterpret_cast<taDevice *>(quintptr(action->data().toULongLong()));
    // Only the pointer value is compared, and nothing is read through it until it is found in the
    // list. A record deleted while the menu was open therefore gives null instead of being
    // dereferenced.
    if (!device || !known->devices().contains(device))
        return nullptr;
    return device;
}

} // namespace

QAction *MainWindow::addDeviceAction(
    QMenu *menu, const QString &text, const char *icon, taDevice *device)
{
    QAction *action = menu->addAction(QIcon(icon), text);
    // The type stored here must match what senderRecord() reads back. The pointer does not keep
    // the record alive, which is why it is looked up again on use.
    action->setData(QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(device)));
    action->setEnabled(true);
    return action;
}

void MainWindow::addActionEntries(
    QMenu *menu, taDevice *dev, bool identify, bool configure, bool remove, QObject *hub)
{
    // The three flags are independent here, but the callers in this code require a present device
    // for configuring and an absent one for removal, so those two entries do not appear together.
    // The string form of connect resolves slots at run time: a renamed slot still compiles and
    // fails only with a runtime warning.
    if (identify)
        connect(addDeviceAction(menu, "Identify Device", ":/images/lights.png", dev),
            SIGNAL(triggered()), this, SLOT(identDev()));
    if (configure)
        connect(addDeviceAction(menu, "Configure device", ":/images/music236.png", dev),
            SIGNAL(triggered()), this, SLOT(openDevPlugin()));
    // Removal goes to the hub passed in, not to this window, so each menu must pass the module
    // that handles its own kind of device.
    if (remove)
        connect(addDeviceAction(menu, "Remove from list", ":/images/delete.jpg", dev),
            SIGNAL(triggered()), hub, SLOT(actionDeleteDevice()));
}

// Steps shared by the three menus: null when no menu is to be shown; otherwise the menu, and
// the row's record in *device (null for a record-less row).
QMenu *MainWindow::startMenu(QTreeView *view, DevTreeModelBase *model, QSortFilterProxyModel *proxy,
    const QPoint &pos, taDevice **device)
{
    *device = nullptr;
    // The view works with proxy indexes, while the item lookup needs an index of the source model,
    // so the position is mapped first.
    const QModelIndex source = proxy->mapToSource(view->indexAt(pos));
    DevTreeItemBase *item = model->getItemBase(source);
    DevTreeItemBase *root = model->rootItem();
    // Tested before the clicked row is judged, so with several indexes selected the warning
    // appears even when the click was not on a device row.
    if (view->selectionModel() && view->selectionModel()->selectedIndexes().size() > 1) {
        QMessageBox box(QMessageBox::NoIcon, "Multiple Selection Warning",
            "Device menus are not supported when multiple devices have been selected\n"
            "from the device tree.  Please ensure only one device is selected when\n"
            "trying to access the device menu.",
            QMessageBox::Ok, this);
        box.setDefaultButton(QMessageBox::Ok);
        showBox(box);
        return nullptr;
    }
    // Only direct children of the root are device rows; blank space and deeper rows get no menu
    // from here.
    if (!item || item == root || item->parentItem() != root)
        return nullptr;
    // The menu has no parent and belongs to the caller. Every path that receives it must end in
    // runMenu(), or it leaks.
    auto *menu = new QMenu;
    menu->setToolTipsVisible(true);
    *device = item->device();
    return menu;
}

void MainWindow::runMenu(QMenu *menu, QTreeView *view, const QPoint &pos)
{
    // The position is relative to the viewport and is converted to screen coordinates. The default
    // hook blocks until the menu closes, and this window's slots run within that time, so the
    // sending action still exists when they call sender().
    DeviceMenus::runMenu(*menu, view->viewport()->mapToGlobal(pos));
    delete menu;
}

void MainWindow::onCustomContextMenuRequested(QPoint pos)
{
    QTreeView *view = ui->treeView;
    const QModelIndex source = m_danteProxy->mapToSource(view->indexAt(pos));
    DevTreeItemBase *item = m_danteTreeModel->getItemBase(source);
    // Rows below a device go to the channel menu, but only with at most one index selected. With
    // more, control falls through to startMenu(), which shows the multiple selection warning.
    if (item && item != m_danteTreeModel->rootItem()
        && item->parentItem() != m_danteTreeModel->rootItem()
        && (!view->selectionModel() || view->selectionModel()->selectedIndexes().size() <= 1)) {
        channelMenu(source, pos);
        return;
    }
    taDevice *record = nullptr;
    QMenu *menu = startMenu(view, m_danteTreeModel, m_danteProxy, pos, &record);
    if (!menu)
        return;
    // Rows without a Dante record still run the menu, which has no entries, so that it is deleted.
    // The type test is also what makes the static_cast below valid.
    if (!record || record->devType() != taDevice::DEV_TYPE_DANTE) {
        runMenu(menu, view, pos);
        return;
    }
    auto *dev = static_cast<DanteDevice *>(record);
    QAction *status;
    // Absence is tested first, so a lost device shows an error even if its discovery had finished.
    // A device with no discovery machine falls to the last branch and shows as being queried.
    if (!dev->isPresent()) {
        status = menu->addAction("Status: \tDevice Error");
    } else if (dev->discoveryMachine() && dev->discoveryMachine()->state() == DevDisco::StateDone) {
        if (dev->pluginFactory()) {
            status = menu->addAction("Status: \tDevice Ready");
            status->setToolTip("The device is ready for configuration");
        } else {
            status = menu->addAction("Status: \tUnsupported Device");
            status->setToolTip("Configuration of this device is not supported");
        }
    } else {
        status = menu->addAction("Status: \tQuerying Device");
        status->setToolTip("The Device is currently being queried for its information");
    }
    status->setEnabled(false);

    QMenu *info = menu->addMenu("Device Info");
    addInfoLine(info, "Manufacturer: \t" + dev->manufacturer());
    addInfoLine(info, "Model: \t" + dev->model());
    const int transport = dev->commandTransport();
    addInfoLine(info,
        QString("Control Type: \t")
            + (transport == 0        ? "NA"
                    : transport == 1 ? "-B/C"
                                     : "-U"));
    addInfoLine(info, "Dante Model: \t" + dev->danteModel());
    addInfoLine(info, "Capabilities: \t" + hex(dev->capabilities()));
    addInfoLine(info, "ModelVer: \t" + taDevices::threePartText(dev->firmwareVersion()));
    // An MCU version of zero leaves the value blank.
    addInfoLine(info,
        "MCU Ver: \t"
            + (dev->mcuVersion() ? taDevices::twoPartText(dev->mcuVersion()) : QString()));
    // Receive channels decide first. If there are any but no receive rate is known, the value
    // stays blank even when a transmit rate exists; the transmit rate is used only when there are
    // no receive channels.
    QString rate;
    if (!dev->rxChannelNames().isEmpty()) {
        if (!dev->rxSampleRates().isEmpty())
            rate = QString::number(dev->rxSampleRates().first());
    } else if (!dev->txChannelNames().isEmpty() && !dev->txSampleRates().isEmpty()) {
        rate = QString::number(dev->txSampleRates().first());
    }
    addInfoLine(info, "Sample Rate: \t" + rate);
    // Latency is a receive value, so a device without receive channels shows a blank.
    addInfoLine(info,
        "Latency: \t"
            + (dev->rxChannelNames().isEmpty() ? QString() : QString::number(dev->rxLatency())));
    addInfoLine(info, "IP: \t" + dev->address().toString());
    addInfoLine(info, "MAC: \t" + dev->macAddress());
    addInfoLine(info, QString("Dante Lockdown: \t") + (dev->isDanteLocked() ? "TRUE" : "FALSE"));
    addInfoLine(info, QString("Parameter Lockdown: \t") + (dev->paramLock() ? "TRUE" : "FALSE"));

    // Identify depends on the lowest bit of danteCapabilities(), not on the capabilities() value
    // shown above: 5 passes and 4 does not. Removal needs only an absent device here, while the
    // other two menus also require a plug-in factory.
    addActionEntries(menu, dev, dev->isPresent() && (dev->danteCapabilities() & 1u),
        dev->isPresent() && dev->pluginFactory(), !dev->isPresent(), m_threads->getDanteModule());
    runMenu(menu, view, pos);
}

void MainWindow::onAESCustomContextMenuRequested(QPoint pos)
{
    QTreeView *view = ui->aesdevs_treeView;
    taDevice *record = nullptr;
    QMenu *menu = startMenu(view, m_aesTreeModel, m_aesProxy, pos, &record);
    if (!menu)
        return;
    // As in the Dante menu, a row without a matching record runs the bare menu so that it is
    // freed, and the cast below relies on this test.
    if (!record || record->devType() != taDevice::DEV_TYPE_AES67) {
        runMenu(menu, view, pos);
        return;
    }
    auto *dev = static_cast<AES67Device *>(record);
    menu->addAction(dev->isPresent() ? "Status: \tDevice Ready" : "Status: \tDevice Lost")
        ->setEnabled(false);
    QMenu *info = menu->addMenu("Device Info");
    const QString mcu = taDevices::threePartText(dev->mcuVersion());
    addInfoLine(info, QString("Manufacturer: \t%1").arg(dev->manufacturer()));
    addInfoLine(info, QString("Model: \t%1").arg(dev->model()));
    addInfoLine(info, "Capabilities: \t" + hex(dev->capabilities()));
    addInfoLine(info,
        QString("ProductVersion: \t%1")
            .arg(QString("V%1.%2").arg(dev->commRelVersion().left(3), mcu.mid(1, 3))));
    addInfoLine(info, QString("MCUVersion: \t%1").arg(mcu));
    addInfoLine(info, QString("CommsVersion: \t%1").arg(dev->commRelVersion()));
    addInfoLine(info, QString("IP:    \t%1").arg(dev->address().toString()));
    addInfoLine(info, QString("MAC: \t%1").arg(dev->macAddress()));
    const bool plugin = dev->pluginFactory();
    // Identify is offered only for product family 0, and all three entries need a plug-in factory.
    addActionEntries(menu, dev, plugin && dev->isPresent() && dev->productFamily() == 0,
        plugin && dev->isPresent(), plugin && !dev->isPresent(), m_threads->getAES67Module());
    runMenu(menu, view, pos);
}

void MainWindow::onVCTRLCustomContextMenuRequested(QPoint pos)
{
    QTreeView *view = ui->vctrl_treeView;
    taDevice *record = nullptr;
    QMenu *menu = startMenu(view, m_ctrlTreeModel, m_ctrlProxy, pos, &record);
    if (!menu)
        return;
    if (!record || record->devType() != taDevice::DEV_TYPE_CTRL) {
        runMenu(menu, view, pos);
        return;
    }
    auto *dev = static_cast<VCTRLDevice *>(record);
    menu->addAction(dev->isPresent() ? "Status: \tDevice Ready" : "Status: \tDevice Lost")
        ->setEnabled(false);
    QMenu *info = menu->addMenu("Device Info");
    // Read once, so the lines below come from the same copy. A missing ProductFamily key gives a
    // blank value, while the Menu line is left out altogether when its key is absent.
    const QMap<QByteArray, QByteArray> txt = dev->txtRecord();
    addInfoLine(info, QString("Manufacturer: \t%1").arg(dev->manufacturer()));
    addInfoLine(
        info, QString("ProductFamily: \t%1").arg(QString::fromUtf8(txt.value("ProductFamily"))));
    addInfoLine(info, QString("Model: \t%1").arg(dev->model()));
    addInfoLine(info, "Capabilities: \t" + hex(dev->capabilities()));
    addInfoLine(info, QString("MCUVersion: \t%1").arg(taDevices::threePartText(dev->mcuVersion())));
    addInfoLine(info, QString("IP:    \t%1").arg(dev->address().toString()));
    addInfoLine(info, QString("MAC: \t%1").arg(dev->macAddress()));
    if (txt.contains("Menu"))
        addInfoLine(info, QString("MenuHashID: \t%1").arg(QString::fromUtf8(txt.value("Menu"))));
    const bool plugin = dev->pluginFactory();
    addActionEntries(menu, dev, plugin && dev->isPresent() && dev->model() != "Halder",
        plugin && dev->isPresent(), plugin && !dev->isPresent(), m_threads->getVCTRLModule());
    runMenu(menu, view, pos);
}

// Channel rows offer the rename of their channel.
void MainWindow::channelMenu(const QModelIndex &sourceIndex, const QPoint &pos)
{
    DevTreeItemBase *item = m_danteTreeModel->getItemBase(sourceIndex);
    // Checked before the menu is allocated, so returning here leaves nothing to free.
    if (!item || !item->device() || item->device()->devType() != taDevice::DEV_TYPE_DANTE)
        return;
    auto *menu = new QMenu;
    QAction *rename = menu->addAction(QIcon(":/images/rename.png"), "Rename Channel");
    // A persistent index follows its row if the tree changes while the menu is open, and becomes
    // invalid if the row is removed. A plain index could end up pointing at the wrong row.
    rename->setData(QVariant::fromValue(QPersistentModelIndex(sourceIndex)));
    connect(rename, SIGNAL(triggered()), this, SLOT(channelRename()));
    runMenu(menu, ui->treeView, pos);
}

void MainWindow::identDev()
{
    // Comes before the lookup, because senderRecord() accepts only a pointer it finds in
    // allDevices.
    updateAllDevices();
    taDevice *device = senderRecord(sender(), allDevices);
    if (!device)
        return;
    // A Dante device is identified through its module, using the record itself; an AES67 device is
    // addressed by name and type with a plug-in command.
    if (device->devType() == taDevice::DEV_TYPE_DANTE) {
        m_threads->getDanteModule()->reqDanteIdent(static_cast<DanteDevice *>(device));
    } else if (device->devType() == taDevice::DEV_TYPE_AES67) {
        sendPluginCommand(device->name(), device->devType(), QByteArray("FU\r"));
    }
}

void MainWindow::refresh()
{
    // Iterates over a local copy of the list, so a change to the module's own list during a
    // restart does not disturb the loop. Absent devices and those without a discovery machine are
    // left alone.
    const QVector<DanteDevice *> devices
        = m_threads->getDanteModule()->getDanteDevices()->danteDevices();
    for (DanteDevice *dev : devices) {
        if (dev->isPresent() && dev->discoveryMachine())
            dev->discoveryMachine()->restart();
    }
}

void MainWindow::channelRename()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action || !action->data().canConvert<QPersistentModelIndex>())
        return;
    const QModelIndex index = action->data().value<QPersistentModelIndex>();
    // The row is used as a channel number, so it must come from the source model and not a proxy,
    // and it must have a parent, which device rows lack.
    if (!index.isValid() || index.model() != m_danteTreeModel || !index.parent().isValid())
        return;
    DevTreeItemBase *item = m_danteTreeModel->getItemBase(index);
    if (!item || !item->device() || item->device()->devType() != taDevice::DEV_TYPE_DANTE)
        return;
    // QPointer turns null if the device is destroyed during the dialog's event loop. The row is
    // saved now because the plain index may be stale by the time the dialog closes.
    QPointer<DanteDevice> dev = static_cast<DanteDevice *>(item->device());
    const int row = index.row();

    auto *dialog = new ChannelRenameDialog(this);
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The offset puts the pointer 20 pixels inside the box's top left corner, so the box opens
    // under the mouse.
    dialog->move(QCursor::pos() - QPoint(20, 20));
    const int result = ShellPrompts::runDialog(*dialog);
    // The device may have gone while the box was up.
    if (result == QDialog::Accepted && dev) {
        // Transmit channels come first under a device, then receive channels. With 4 transmit
        // channels, row 2 is transmit channel 2 and row 5 is receive channel 1, both counted from
        // zero.
        const int tx = dev->txChannelNames().size();
        const QString name = dialog->newName();
        if (row < tx)
            m_threads->getDanteModule()->renameTxChannel(dev, row, name);
        else
            m_threads->getDanteModule()->renameRxChannel(dev, row - tx, name);
    }
    // Deleted only after the new name has been read. Without this the dialog would live on as a
    // child of the window after each rename.
    delete dialog;
}

void MainWindow::compromisedDevices()
{
    // Does nothing until the threads object, the module and its list all exist.
    if (!m_threads || !m_threads->getVCompromisedModule())
        return;
    VCompromisedDevices *list = m_threads->getVCompromisedModule()->getVCompromisedDevices();
    if (!list)
        return;
    // Lives on the stack, so it is destroyed when the method returns and each call builds a new
    // list from the current records.
    Compromised_Devices_Dialog dialog(m_networkIndex, list, this);
    dialog.show();
    TavroWindows::centreOnWindow(&dialog, this);
    ShellPrompts::runDialog(dialog);
}

void MainWindow::on_compromised_devs_pushButton_clicked()
{
    compromisedDevices();
}
