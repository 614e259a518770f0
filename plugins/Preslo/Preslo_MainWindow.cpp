#include "Preslo_MainWindow.h"
#include "ui_Preslo_MainWindow.h"

#include "PresloHeader.h"
#include "LoadReport.h"
#include "PanelKit.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "taDevices.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

const char *const idleText = "Multiple Device Preset Load...";
const char *const finishText = "Multiple Device Preset Load...  Finished or Canceled, please check for errors.";
constexpr int warningMs = 3000;

} // namespace

Preslo_MainWindow::Preslo_MainWindow(TavroPlugin *plugin)
    : QMainWindow(plugin), ui(new Ui::Preslo_MainWindow), plugin(plugin)
{
    askFile = [](QWidget *parent, const QString &title, const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    };
    ui->setupUi(this);
    ui->clear_file_pushButton->setEnabled(false);
    ui->start_pushButton->setEnabled(false);
    ui->cancel_pushButton->setEnabled(false);
    ui->save_device_preset_label->hide();
    ui->save_device_preset_widget->hide();

    table = new Preslo::DevList(this, this);
    auto *delegate = new Preslo::ProgressBarDelegate(this);
    delegate->setTable(table);
    QTableView *view = ui->tableView;
    view->setModel(table);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setFocusPolicy(Qt::NoFocus);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setItemDelegateForColumn(3, delegate);
    view->resizeRowsToContents();
    view->resizeColumnsToContents();
    view->setColumnWidth(0, 25);
    view->setColumnWidth(1, 25);
    view->setColumnWidth(2, 250);

    connect(view, &QTableView::clicked, table, &Preslo::DevList::handleRowClick, Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::devicesChanged, this, &Preslo_MainWindow::handle_devices_changed,
        Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updateGuiData, this, &Preslo_MainWindow::update_gui, Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updatePluginStatus, this, &Preslo_MainWindow::updatePluginStatus);

    statusTimer = new QTimer(this);
    statusTimer->setSingleShot(true);
    connect(statusTimer, &QTimer::timeout, this, &Preslo_MainWindow::clearStatus);
    stallTimer = new QTimer(this);
    stallTimer->setSingleShot(true);
    connect(stallTimer, &QTimer::timeout, this, &Preslo_MainWindow::handleTimeout);
    deviceTimer = new QTimer(this);
    deviceTimer->setSingleShot(true);
    // Never before the bound (a coarse timer may fire up to 5 % early).
    deviceTimer->setTimerType(Qt::PreciseTimer);
    connect(deviceTimer, &QTimer::timeout, this, &Preslo_MainWindow::handleDeviceLimit);
    bool limitSet = false;
    const int limit = qEnvironmentVariableIntValue("TAVRO_PRESLO_DEVICE_LIMIT_MS", &limitSet);
    if (limitSet && limit > 0)
        deviceLimitMs = limit;
    updatePluginStatus(QString::fromLatin1(idleText), false);
    QTimer::singleShot(250, this, &Preslo_MainWindow::on_select_file_pushButton_clicked);
}

Preslo_MainWindow::~Preslo_MainWindow()
{
    delete ui;
    delete modelPlugin;
}

void Preslo_MainWindow::handleDevSendPluginCommand(QString dev, taDevice::e_dev_type type, QByteArray bytes)
{
    if (modelPlugin && !querySent)
        stallTimer->start(stallMs);
    if (queryPending && !querySent && currentRow && currentRow->device && dev == currentRow->device->name()
        && bytes == "QUERY\r") {
        querySent = true;
        // From here on the device ends on its closing query: its answer, or else the model's
        // reply time-out or the stall counted from this send, both done. Nothing the device
        // or its plug-in sends meanwhile extends the stall: reports of its own, which answer no
        // query, would otherwise hold the row for as long as they come. The bound is for a
        // plug-in that never gets this far.
        deviceTimer->stop();
        stallTimer->start(stallMs);
    }
    emit plugin->sendVelmarAsciiMsg(dev, type, bytes);
}

void Preslo_MainWindow::handleDevSendPluginCommandNoWait(QString dev, taDevice::e_dev_type type, QByteArray bytes)
{
    emit plugin->sendVelmarAsciiMsgNoWait(dev, type, bytes);
}

void Preslo_MainWindow::warn(const QString &text)
{
    emit plugin->updatePluginStatus(text, true);
    statusTimer->start(warningMs);
}

void Preslo_MainWindow::clearStatus()
{
    statusTimer->stop();
    emit plugin->updatePluginStatus(QString::fromLatin1(idleText), false);
}

void Preslo_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

void Preslo_MainWindow::updateStartButton()
{
    bool any = false;
    for (const PresloDev *row : table->rowDevs())
        any = any || row->checked;
    ui->start_pushButton->setEnabled(any && !running);
}

void Preslo_MainWindow::handleRowClick(const QModelIndex &index)
{
    PresloDev *row = table->devices() ? table->rowDev(index.row()) : nullptr;
    if (row && row->device && row->device->paramLock())
        warn(QStringLiteral("Device has parameter lock set..."));
    else
        clearStatus();
    ui->tableView->viewport()->update();
    updateStartButton();
}

void Preslo_MainWindow::rebuildTable()
{
    table->handleDevicesChanged();
    ui->tableView->viewport()->update();
    updateStartButton();
    noteMissingDevices();
}

void Preslo_MainWindow::noteMissingDevices()
{
    if (!fileName.isEmpty() && !productName.isEmpty() && table->rowCount() == 0) {
        missingNote = QStringLiteral("No %1 device on the network to load this preset into.").arg(productName);
        statusTimer->stop();
        emit plugin->updatePluginStatus(missingNote, true);
        return;
    }
    // Only the note itself gives way; a warning shown since stays for its time.
    if (!missingNote.isEmpty() && ui->statusbar->currentMessage() == missingNote)
        clearStatus();
    missingNote.clear();
}

void Preslo_MainWindow::handle_devices_changed()
{
    if (!table->devices())
        table->setDevices(plugin->devices());
    fillPresetCombo();
    rebuildTable();
}

void Preslo_MainWindow::fillPresetCombo()
{
    if (ui->preset_comboBox->count() > 0)
        return;
    int count = 0;
    if (table->devices() && !fileName.isEmpty()) {
        for (taDevice *d : table->devices()->devices()) {
            const TavroPluginFactory *f = d ? d->pluginFactory() : nullptr;
            if (!f || !f->modelIds().contains(productName))
                continue;
            count = f->presetCount();
            for (int i = 0; i < count; ++i)
                ui->preset_comboBox->addItem(i == 0 ? QStringLiteral("Default") : QStringLiteral("Preset %1").arg(i), i);
            break;
        }
    }
    ui->save_device_preset_label->setVisible(count > 0);
    ui->save_device_preset_widget->setVisible(count > 0);
}

bool Preslo_MainWindow::presetsShown() const
{
    return !ui->save_device_preset_widget->isHidden() && ui->preset_comboBox->count() > 0;
}

void Preslo_MainWindow::on_select_file_pushButton_clicked()
{
    emit plugin->setPluginCanOnlyBeClosedByPlugin(true);
    QSettings settings(QStandardPaths::writableLocation(QStandardPaths::DataLocation)
            + QStringLiteral("/preslo_plugin.ini"),
        QSettings::IniFormat);
    const QString folder = settings.value(QStringLiteral("snapshotFolder"), QDir::homePath()).toString();
    const QString chosen = askFile(this, QStringLiteral("Select Preset cfg File"), folder, QStringLiteral("cfg (*.cfg)"));
    if (!chosen.isEmpty()) {
        settings.setValue(QStringLiteral("snapshotFolder"), QFileInfo(chosen).absolutePath());
        settings.sync();
        QFile f(chosen);
        fileData = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // A document cut short or not well-formed is no model's whole preset: refused here,
        // before any device is ticked, and nothing of it is kept.
        const bool damaged = !TavroSnapshot::isWellFormed(fileData);
        // The product comes from this file alone: one without a name leaves no product.
        productName = damaged ? QString() : Preslo::readProductName(fileData);
        // Filled again for this file's model: the last model's list could offer a preset
        // number this model's devices do not have.
        ui->preset_comboBox->clear();
        if (!productName.isEmpty()) {
            fileName = chosen;
            ui->file_name->setText(chosen);
            ui->dev_model->setText(productName);
            ui->clear_file_pushButton->setEnabled(true);
        } else {
            fileName.clear();
            fileData.clear();
            ui->file_name->clear();
            ui->dev_model->clear();
            ui->clear_file_pushButton->setEnabled(false);
            if (damaged)
                TavroSnapshot::showCentredMessage(QString::fromLatin1(TavroSnapshot::corruptFileTitle),
                    QString::fromLatin1(TavroSnapshot::corruptFileText));
            else
                warn(QStringLiteral("This is not a preset file: it does not say which device it is for."));
        }
        ui->start_pushButton->setEnabled(false);
        fillPresetCombo();
    }
    currentRow = nullptr;
    dropModelPlugin();
    rebuildTable();
}

void Preslo_MainWindow::on_clear_file_pushButton_clicked()
{
    fileName.clear();
    fileData.clear();
    productName.clear();
    ui->file_name->clear();
    ui->dev_model->clear();
    ui->start_pushButton->setEnabled(false);
    ui->cancel_pushButton->setEnabled(false);
    ui->clear_file_pushButton->setEnabled(false);
    ui->preset_comboBox->clear();
    ui->save_device_preset_label->hide();
    ui->save_device_preset_widget->hide();
    currentRow = nullptr;
    dropModelPlugin();
    rebuildTable();
}

void Preslo_MainWindow::on_select_all_pushButton_clicked()
{
    for (PresloDev *row : table->rowDevs()) {
        if (row->device && row->device->paramLock()) {
            warn(QStringLiteral("One or more devices has a lock set..."));
            continue;
        }
        row->checked = true;
        table->rowChanged(row);
    }
    ui->tableView->viewport()->update();
    updateStartButton();
}

void Preslo_MainWindow::on_deselect_all_pushButton_clicked()
{
    for (PresloDev *row : table->rowDevs()) {
        row->checked = false;
        table->rowChanged(row);
    }
    ui->start_pushButton->setEnabled(false);
    ui->tableView->viewport()->update();
}

void Preslo_MainWindow::setRunControls(bool run)
{
    ui->cancel_pushButton->setEnabled(run);
    ui->start_pushButton->setEnabled(false);
    for (QPushButton *b : { ui->close_pushButton, ui->clear_file_pushButton, ui->select_file_pushButton,
             ui->select_all_pushButton, ui->deselect_all_pushButton })
        b->setEnabled(!run);
    if (!run)
        ui->clear_file_pushButton->setEnabled(!fileName.isEmpty());
}

void Preslo_MainWindow::on_start_pushButton_clicked()
{
    const QList<PresloDev *> rows = table->rowDevs();
    const TavroPluginFactory *first = !rows.isEmpty() && rows.first()->device ? rows.first()->device->pluginFactory() : nullptr;
    const bool offered = first && first->presetCount() > 0;
    QString informative;
    if (offered && ui->enable_save_preset_checkBox->isChecked()) {
        const int index = ui->preset_comboBox->currentIndex();
        informative = QStringLiteral("The selected configuration will be stored as ")
            + (index == 0 ? QStringLiteral("the default preset.") : QStringLiteral("preset number %1").arg(index));
    } else if (offered) {
        informative = QStringLiteral("The selected configuration will be loaded, but will not persist on device reboot.");
    }
    QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("The configuration is about to be applied..."),
        QMessageBox::Ok | QMessageBox::Cancel);
    box.setInformativeText(informative);
    if (box.exec() != QMessageBox::Ok)
        return;
    running = true;
    setRunControls(true);
    emit plugin->setPluginCannotClose(true);
    QTimer::singleShot(stepDelayMs, this, &Preslo_MainWindow::process_next);
}

void Preslo_MainWindow::process_next()
{
    if (!running) {
        finishRun();
        return;
    }
    if (!currentRow) {
        for (PresloDev *row : table->rowDevs())
            if (row->checked && row->status == 0) {
                currentRow = row;
                break;
            }
        if (!currentRow) {
            finishRun();
            return;
        }
    }
    taDevice *device = currentRow->device;
    if (!device || !device->isPresent() || !device->pluginFactory()) {
        endDevice(false);
        return;
    }
    if (!modelPlugin) {
        TavroPluginFactory *factory = device->pluginFactory();
        modelPlugin = factory->createPlugin(this);
        if (!modelPlugin) {
            endDevice(false);
            return;
        }
        factory->initPlugin(modelPlugin, table->devices(), nullptr);
        modelPlugin->setDeviceNoConnect(device);
        relays = {
            connect(modelPlugin, &TavroPlugin::sendVelmarAsciiMsg, this,
                &Preslo_MainWindow::handleDevSendPluginCommand, Qt::QueuedConnection),
            connect(modelPlugin, &TavroPlugin::sendVelmarAsciiMsgNoWait, this,
                &Preslo_MainWindow::handleDevSendPluginCommandNoWait, Qt::QueuedConnection),
            connect(modelPlugin, &TavroPlugin::updateGuiData, this, &Preslo_MainWindow::update_gui,
                Qt::QueuedConnection),
            connect(modelPlugin, &TavroPlugin::presetLoadFinished, this,
                &Preslo_MainWindow::handle_preset_load_finished, Qt::QueuedConnection),
            connect(modelPlugin, &TavroPlugin::sendVelmarAsciiMsgTimeout, this, &Preslo_MainWindow::handleTimeout,
                Qt::QueuedConnection),
            connect(this, &Preslo_MainWindow::commandResponse, modelPlugin, &TavroPlugin::recvVelmarAsciiMsg,
                Qt::QueuedConnection),
        };
    }
    if (currentRow->status != 0)
        return;
    if (!modelPlugin->checkSnapshotInfo(fileData)) {
        currentRow->presetUnsupported = true;
        endDevice(false);
        return;
    }
    currentRow->status = 1;
    table->rowChanged(currentRow);
    modelPlugin->sendSnapshotData(fileData);
    // A device that goes quiet without a time-out of its plug-in still ends.
    stallTimer->start(stallMs);
    // Bounded, where the run would otherwise wait for the device's own end: a plug-in that
    // never reports its load, or keeps polling its device, would hold the run (and Cancel,
    // the buttons and the host's close) for good. The bound runs from the device's last
    // progress, so a slow but healthy device is never failed by it, however long its preset,
    // and ends when the closing query goes out.
    answered.clear();
    deviceTimer->start(deviceLimitMs);
    QThread::msleep(ulong(handOverPauseMs));
}

void Preslo_MainWindow::handle_preset_load_finished(bool ok)
{
    if (!modelPlugin || !currentRow)
        return;
    // Only a successful load is stored, and only into a preset of this file's model.
    if (ok && presetsShown() && ui->enable_save_preset_checkBox->isChecked())
        modelPlugin->storePreset(ui->preset_comboBox->currentIndex());
    if (!ok) {
        // A refusal that gives its reason is a file refused by the device's plug-in: the row
        // tells it as the table tells a refused file, in the model's own words.
        const QString refusal = TavroSnapshot::refusalOf(modelPlugin);
        if (!refusal.isEmpty()) {
            currentRow->presetUnsupported = true;
            currentRow->refusal = refusal;
        }
        endDevice(false);
        return;
    }
    currentRow->progress = 50;
    table->rowChanged(currentRow);
    ui->tableView->viewport()->update();
    QThread::msleep(ulong(loadedPauseMs));
    sendQueryCommand();
}

// Also after a Cancel: the device being loaded still gets its closing query, so it ends.
void Preslo_MainWindow::sendQueryCommand()
{
    if (!modelPlugin || !currentRow || !currentRow->device)
        return;
    queryPending = true;
    querySent = false;
    modelPlugin->queueAsciiSet(currentRow->device->name(), QByteArrayLiteral("QUERY\r"), true);
}

void Preslo_MainWindow::handleDevResponse(QString dev, QByteArray reply)
{
    const bool current = currentRow && currentRow->device && dev == currentRow->device->name();
    // Asked before the model plug-in, which gets the reply queued, has seen it.
    const bool ends = current && queryPending && answersClosingQuery(reply);
    // Once the closing query is out, only its answer counts: the stall runs from its send.
    if (current && modelPlugin && !querySent) {
        stallTimer->start(stallMs);
        // Progress is an answer to a request not answered before: a poll repeated without end
        // is none, and a device that only polls ends at the bound. A device's run would
        // otherwise go on to its own end, however long; this bound never ends one still
        // answering its preset, only one whose plug-in neither finishes nor moves on.
        const QByteArray request = modelPlugin->asciiRequestInFlight();
        if (!request.isEmpty() && !modelPlugin->willSetAside(reply) && !answered.contains(request)) {
            answered.insert(request);
            deviceTimer->start(deviceLimitMs);
        }
    }
    emit commandResponse(dev, reply);
    if (ends)
        endDevice(true);
}

// The closing query's answer, a refusal too, comes after every command of the preset: a reply
// whose word is QUERY, or one with no command word (a JSON device's answer) while the closing
// query awaits it. An answer that names another word (late, or to a frame sent without
// waiting) does not end the run, nor one the model's engine sets aside.
bool Preslo_MainWindow::answersClosingQuery(const QByteArray &reply) const
{
    if (modelPlugin && modelPlugin->willSetAside(reply))
        return false;
    const QByteArray word = TavroPlugin::replyWord(reply);
    if (!word.isEmpty())
        return word == "QUERY";
    if (reply.contains("QUERY"))
        return true;
    return querySent && modelPlugin && modelPlugin->asciiRequestInFlight() == "QUERY\r";
}

void Preslo_MainWindow::handleTimeout()
{
    // Without a device under way there is nothing to end.
    if (!currentRow && !modelPlugin)
        return;
    // Silence after the closing query still ends a loaded device as done: a device that
    // restarts on the preset's network settings never answers it. A preset command that went
    // unanswered before it fails the device: the preset did not get through.
    endDevice(queryPending && querySent);
}

// The device's run outlasted its bound: failed, whatever it still sends or answers.
void Preslo_MainWindow::handleDeviceLimit()
{
    if (currentRow && modelPlugin)
        endDevice(false);
}

void Preslo_MainWindow::endDevice(bool done)
{
    stallTimer->stop();
    deviceTimer->stop();
    if (currentRow) {
        if (done) {
            currentRow->progress = 100;
            currentRow->status = 2;
        } else {
            currentRow->status = 3;
        }
        table->rowChanged(currentRow);
    }
    queryPending = false;
    querySent = false;
    ui->tableView->viewport()->update();
    currentRow = nullptr;
    dropModelPlugin();
    QTimer::singleShot(stepDelayMs, this, &Preslo_MainWindow::process_next);
}

void Preslo_MainWindow::dropModelPlugin()
{
    for (const QMetaObject::Connection &c : qAsConst(relays))
        disconnect(c);
    relays.clear();
    if (modelPlugin)
        modelPlugin->deleteLater();
    modelPlugin = nullptr;
}

void Preslo_MainWindow::finishRun()
{
    running = false;
    setRunControls(false);
    emit plugin->setPluginCannotClose(false);
    // The finish text is the run's only report of its end: a warning's pending restore of the
    // idle text would wipe it.
    statusTimer->stop();
    emit plugin->updatePluginStatus(QString::fromLatin1(finishText), false);
}

void Preslo_MainWindow::on_cancel_pushButton_clicked() { running = false; }

void Preslo_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::handBackClose(this, plugin, [this] { waitSendClose(); });
}

void Preslo_MainWindow::waitSendClose() { emit plugin->pluginRequestClose(); }

void Preslo_MainWindow::update_gui() { }
void Preslo_MainWindow::on_enable_save_preset_checkBox_clicked(bool) { }
void Preslo_MainWindow::on_preset_comboBox_activated(int) { }
