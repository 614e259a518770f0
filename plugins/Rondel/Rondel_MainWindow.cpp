/*
 * Runs the update from choosing a package to the result box. Selecting a file creates the parser
 * and rebuilds the table; Start freezes the controls, and process_next then takes the checked rows
 * one at a time, starting a row's state machine and coming back when that machine reports done.
 * Seven workers do the device work in their own threads and reach the window and the plug-in
 * through queued signals. The running flag says whether a run goes on, and clearing it is how
 * Cancel ends one after the current row. currentRow points into the table, so it must not outlive
 * a rebuild.
 */
#include "Rondel_MainWindow.h"
#include "ui_Rondel_MainWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include "AES67Device.h"
#include "DanteDevice.h"
#include "DevControlProc.h"
#include "DevAes67UpdateProc.h"
#include "DevDntUpdateProc.h"
#include "DevMcuUpdateProc.h"
#include "DevVCTRLMcuUpdateProc.h"
#include "DevStateMachine.h"
#include "RdkFile.h"
#include "PanelKit.h"
#include "RondelDev.h"
#include "RondelDevList.h"
#include "TavroPlugin.h"
#include "VCTRLDevice.h"
#include "WindowCentring.h"
#include "rdk_JsonParser.h"

namespace {

// Shared by all windows. It is read when Start is confirmed, so a change takes effect at the next
// run.
int startPauseMs = 500;
const QString Idle = QStringLiteral("Rondel...");

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/rdk_plugin.ini");
}

void box(const QString &title, const QString &text)
{
    QMessageBox b(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    b.setDefaultButton(QMessageBox::Ok);
    b.exec();
}

} // namespace

void Rondel_MainWindow::setStartPause(int ms)
{
    startPauseMs = ms;
}

Rondel_MainWindow::Rondel_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::Rondel_MainWindow)
{
    Rondel::DevList::initResources();
    ui->setupUi(this);
    ui->clear_file_pushButton->setEnabled(false);
    ui->start_pushButton->setEnabled(false);
    ui->cancel_pushButton->setEnabled(false);
    ui->force_update_checkBox->setChecked(false);
    ui->warning_static_label->hide();

    table = new Rondel::DevList(this);
    labelDelegate = new Rondel::ProgressLabelDelegate(this);
    barDelegate = new Rondel::ProgressBarDelegate(this);
    labelDelegate->setModel(table);
    barDelegate->setModel(table);
    QTableView *view = ui->tableView;
    view->setModel(table);
    view->resizeRowsToContents();
    view->resizeColumnsToContents();
    // In DevList's column order: lock, check, name, version and status. The progress column gets
    // no width of its own here.
    const int widths[] = { 25, 25, 150, 65, 100 };
    for (int c = 0; c < 5; ++c)
        view->setColumnWidth(c, widths[c]);
    view->setItemDelegateForColumn(Rondel::DevList::StatusColumn, labelDelegate);
    view->setItemDelegateForColumn(Rondel::DevList::ProgressColumn, barDelegate);
    view->verticalHeader()->setDefaultSectionSize(40);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setMouseTracking(false);

    control = new DevControlProc;
    auto *dante = new DevDntUpdateProc;
    // DevList::wire addresses the workers by position, so this order must not change: with control
    // at 0, Dante is 1, MCU 2, AES67 MCU 3, AES67 XMOS 4, BIN 5 and the control-device MCU 6.
    imageWorkers << dante << new DevMcuUpdateProc << new DevAes67McuUpdateProc
                 << new DevAes67XmosUpdateProc << new BinUpdateProc << new DevVCTRLMcuUpdateProc;
    for (DevUpdateProc *w : imageWorkers) {
        w->setMainWindow(this);
        connect(w, &DevUpdateProc::sendCommand, this,
            [this](QString name, int type, QByteArray bytes) {
                handleDevSendPluginCommand(name, taDevice::e_dev_type(type), bytes);
            },
            Qt::QueuedConnection);
    }
    connect(dante, &DevDntUpdateProc::needsPowerCycle, this,
        &Rondel_MainWindow::handleNeedsPowerCycle, Qt::QueuedConnection);
    const QList<QObject *> all = workers();
    // Replies go to the control, Dante, MCU, BIN and control-device MCU workers; the two AES67
    // workers at 3 and 4 are not connected to them.
    for (int i : { 0, 1, 2, 5, 6 })
        connect(this, SIGNAL(commandResponse(QString, QByteArray)), all[i],
            SLOT(handleResponse(QString, QByteArray)), Qt::QueuedConnection);
    // Null when the parent is not a TavroPlugin. The window then has no devices, no log and no way
    // to send commands, which is why plugin is tested before use.
    plugin = qobject_cast<TavroPlugin *>(parent);
    if (plugin) {
        // The control worker's requests run on the GUI thread, in the order it made them.
        connect(control, &DevControlProc::clearPendingRequests, plugin,
            [p = plugin](QString) { p->clearVelmarAsciiPendingRequest(); }, Qt::QueuedConnection);
        connect(control, &DevControlProc::queueAsciiSet, plugin, &TavroPlugin::queueAsciiSet,
            Qt::QueuedConnection);
        connect(control, &DevControlProc::sendAsciiNoWait, plugin, &TavroPlugin::sendAsciiNoWait,
            Qt::QueuedConnection);
        // The index is copied now and renewed at each change, since the workers need it from their
        // own threads.
        netIndex = plugin->netInterface();
        pluginConnections << connect(plugin, &TavroPlugin::netInterfaceChanged, this,
            [this] { netIndex = plugin->netInterface(); });
        // What the image workers ask of the plug-in and the window, in the order they ask.
        const auto q = Qt::QueuedConnection;
        TavroPlugin *p = plugin;
        for (DevUpdateProc *w : imageWorkers) {
            connect(w, &DevUpdateProc::logData, p, &TavroPlugin::emitLogData, q);
            connect(w, &DevUpdateProc::clearPendingRequests, p,
                &TavroPlugin::clearVelmarAsciiPendingRequest, q);
            connect(w, &DevUpdateProc::queueAsciiSet, p, &TavroPlugin::queueAsciiSet, q);
            connect(w, &DevUpdateProc::danteUpdateVer, p, &TavroPlugin::danteUpdateVer, q);
            connect(w, &DevUpdateProc::danteReboot, p, &TavroPlugin::danteReboot, q);
            connect(w, &DevUpdateProc::removeDevice, p, &TavroPlugin::removeDevice, q);
            connect(w, &DevUpdateProc::stopVelmarCommands, p, &TavroPlugin::stopVelmarCommands, q);
        }
        pluginConnections << connect(plugin, &TavroPlugin::devicesChanged, this,
            &Rondel_MainWindow::handle_devices_changed, Qt::QueuedConnection);
        pluginConnections << connect(plugin, &TavroPlugin::frameworkDebug, this,
            &Rondel_MainWindow::handleFrameworkDebug, Qt::QueuedConnection);
        pluginConnections << connect(plugin, &TavroPlugin::updatePluginStatus, this,
            &Rondel_MainWindow::updatePluginStatus);
        connect(table, &Rondel::DevList::logData, plugin, &TavroPlugin::logData);
    }
    // Started once the window's own connections to them are made.
    control->start();
    for (DevUpdateProc *w : imageWorkers)
        w->start();
    // Connected before the window's own handler. Both calls are queued to the same thread and run
    // in this order, so the check mark has already changed when the window sets the Start button.
    connect(view, &QTableView::clicked, table, &Rondel::DevList::handleRowClick,
        Qt::QueuedConnection);
    connect(view, &QTableView::clicked, this, &Rondel_MainWindow::handleRowClick,
        Qt::QueuedConnection);

    ui->plugin_frame->setEnabled(true);
    ui->force_update_checkBox->setChecked(false);
    locked = false;
    statusTimer = new QTimer(this);
    statusTimer->setSingleShot(true);
    connect(statusTimer, &QTimer::timeout, this, &Rondel_MainWindow::clearStatus);
    handleFrameworkDebug();
    showStatus(Idle);
    ui->start_pushButton->setEnabled(false);
}

Rondel_MainWindow::~Rondel_MainWindow()
{
    statusTimer->stop();
    disconnect(statusTimer, nullptr, this, nullptr);
    for (QObject *w : workers())
        disconnect(this, nullptr, w, nullptr);
    // By its connections, not through the plug-in: this window may be a child the plug-in
    // deletes in its own destructor, when it is no longer a TavroPlugin to cast to.
    for (const QMetaObject::Connection &c : qAsConst(pluginConnections))
        disconnect(c);
    // The workers read the rows, the package and the form from their threads: all of them are
    // stopped at once (a wait for a device ends there), then joined, before any of those goes,
    // and before any worker object does, whose thread may still be inside one of its virtuals.
    control->quit();
    for (DevUpdateProc *w : imageWorkers)
        w->stop();
    control->wait();
    for (DevUpdateProc *w : imageWorkers)
        w->wait();
    delete control;
    qDeleteAll(imageWorkers);
    imageWorkers.clear();
    delete table;
    table = nullptr;
    delete ui;
}

// Control first, then the image workers in creation order; DevList::wire and the reply connections
// index this list.
QList<QObject *> Rondel_MainWindow::workers() const
{
    QList<QObject *> out { control };
    for (DevUpdateProc *w : imageWorkers)
        out << w;
    return out;
}

bool Rondel_MainWindow::isForceChecked() const
{
    return ui->force_update_checkBox->isChecked();
}

bool Rondel_MainWindow::isOverrideChecked() const
{
    return ui->override_checkBox->isChecked();
}

void Rondel_MainWindow::logLine(const QString &line)
{
    if (plugin)
        plugin->emitLogData(line);
}

bool Rondel_MainWindow::isRunningRow(const QObject *row) const
{
    return row && row == currentRow;
}

void Rondel_MainWindow::handleDevResponse(QString dev_name, QByteArray reply)
{
    // A reply of the bound device that the request engine sets aside (the late answer to a
    // command given up, or the answer to one sent without waiting) ends no worker's step
    // either: the plug-in hands it here before the engine has seen it.
    if (plugin && dev_name == plugin->deviceName() && plugin->willSetAside(reply))
        return;
    emit commandResponse(dev_name, reply);
}

void Rondel_MainWindow::showStatus(const QString &text)
{
    statusBar()->showMessage(text);
}

void Rondel_MainWindow::updatePluginStatus(QString text, bool highlight)
{
    PanelKit::updatePluginStatus(statusBar(), text, highlight);
}

// The text goes out through the plug-in's signal, which the constructor connected back to
// updatePluginStatus, so this window's status bar shows it along with any other listener.
void Rondel_MainWindow::clearStatus()
{
    statusTimer->stop();
    if (plugin)
        emit plugin->updatePluginStatus(Idle, false);
}

// Shows the text highlighted for 3 seconds. Each call restarts the timer, so the last of several
// messages gets its full time.
void Rondel_MainWindow::lockMessage(const QString &text)
{
    if (plugin)
        emit plugin->updatePluginStatus(text, true);
    statusTimer->start(3000);
}

// The plug-in's one list serves all three families, and the table sorts out the types itself. Each
// list is set only while it is still missing.
void Rondel_MainWindow::handle_devices_changed()
{
    if (!plugin)
        return;
    taDevices *list = plugin->devices();
    if (!table->danteDevices())
        table->setDanteList(list);
    if (!table->aes67Devices())
        table->setAes67List(list);
    if (!table->controlDevices())
        table->setControlList(list);
    // A rebuild deletes the rows, which currentRow and the workers' signals point to, so during a
    // run the view is only repainted.
    if (!running)
        table->handleDevicesChanged();
    ui->tableView->viewport()->update();
}

void Rondel_MainWindow::handleFrameworkDebug()
{
    const bool debug = plugin && plugin->getDebugFromFramework();
    ui->override_checkBox->setVisible(debug);
    ui->override_checkBox->setEnabled(debug);
}

// Unlike handle_devices_changed, this rebuilds whether or not a run is on, so it must not be
// called during one.
void Rondel_MainWindow::rebuild()
{
    table->handleDevicesChanged();
    ui->tableView->viewport()->update();
}

bool Rondel_MainWindow::anyChecked() const
{
    for (RondelDev *row : table->devices())
        if (row->isChecked())
            return true;
    return false;
}

void Rondel_MainWindow::enableStartWhenChecked()
{
    ui->start_pushButton->setEnabled(false);
    if (anyChecked())
        ui->start_pushButton->setEnabled(true);
}

// Replaces the loaded package. Cancelling the file dialog returns early and keeps the old package
// and rows, but the force box, the row lock and the result figures are already reset by then.
void Rondel_MainWindow::on_select_file_pushButton_clicked()
{
    if (plugin)
        emit plugin->setPluginCanOnlyBeClosedByPlugin(true);
    ui->plugin_frame->setEnabled(true);
    ui->force_update_checkBox->setChecked(false);
    locked = false;
    powerCycle = false;
    successful = failed = 0;

    QSettings settings(settingsPath(), QSettings::IniFormat);
    const QString folder = settings.value("previousFolder", QDir::homePath()).toString();
    const QString path
        = QFileDialog::getOpenFileName(this, "Select update file", folder, "rdk (*.rdk)");
    if (path.isEmpty())
        return;
    packagePath = path;
    const QFileInfo info(path);
    // Stored before the package is read, so even a refused file moves the next dialog to its
    // folder.
    settings.setValue("previousFolder", info.absolutePath());
    settings.sync();

    delete rdk;
    rdk = new RdkFile(path, this);
    logLine(QStringLiteral("Rondel open RDK file: %1").arg(info.fileName()));
    ui->select_file_pushButton->setEnabled(false);
    ui->start_pushButton->setEnabled(false);
    ui->clear_file_pushButton->setEnabled(true);

    delete parser;
    parser = new rdk_JsonParser(rdk->extract(QStringLiteral("update.json")), this);
    // The rebuild that follows deletes the rows, so the pointer is dropped before it.
    currentRow = nullptr;
    // Asked before isValid, so a corrupt file is reported as corrupt whatever isValid says. Both
    // refusals go through the clear handler, which drops the package and puts the buttons back.
    if (parser->isCorrupt()) {
        box("Corrupted RDK File", "The selected RDK file is corrupt, please download a fresh copy.");
        on_clear_file_pushButton_clicked();
        return;
    }
    if (!parser->isValid()) {
        box("Unsupported RDK File",
            "The selected RDK file is a newer format, please check for software updates.");
        on_clear_file_pushButton_clicked();
        return;
    }
    ui->warning_label->setText(parser->warning());
    if (!parser->warning().isEmpty()) {
        ui->warning_static_label->show();
        box("Rondel Warning", parser->warning());
    } else {
        ui->warning_static_label->hide();
    }
    ui->file_name->setText(info.fileName());
    ui->version_label->setText(parser->productVersion());
    // Rebuilding also checks the rows that need the update, so Start can be enabled right after it
    // without a click.
    rebuild();
    enableStartWhenChecked();
}

// Parser and package are deleted and their pointers set to null before the rebuild, so the table
// finds no product type and ends up empty.
void Rondel_MainWindow::on_clear_file_pushButton_clicked()
{
    ui->file_name->clear();
    ui->version_label->clear();
    ui->start_pushButton->setEnabled(false);
    ui->cancel_pushButton->setEnabled(false);
    ui->clear_file_pushButton->setEnabled(false);
    ui->select_file_pushButton->setEnabled(true);
    currentRow = nullptr;
    delete parser;
    parser = nullptr;
    delete rdk;
    rdk = nullptr;
    rebuild();
    ui->start_pushButton->setEnabled(false);
}

bool Rondel_MainWindow::isLocked(RondelDev *row) const
{
    switch (row->kind()) {
    case RondelDev::DanteKind:
    case RondelDev::Aes67Kind:
    case RondelDev::ControlKind:
        return table->isBlocked(row);
    default:
        return false;
    }
}

// Leaves the check mark alone: it explains a blocked row or clears an earlier message, then sets
// the Start button. The index is tested against the present rows, since a queued click can arrive
// after a rebuild.
void Rondel_MainWindow::handleRowClick(const QModelIndex &idx)
{
    if (!locked)
        ui->tableView->update(idx);
    const QList<RondelDev *> rows = table->devices();
    if (idx.isValid() && idx.row() < rows.size()) {
        RondelDev *row = rows.at(idx.row());
        if (isLocked(row)) {
            lockMessage(QStringLiteral("Device has either Dante or Parameter lock set..."));
        } else if (row->kind() >= RondelDev::DanteKind && row->kind() <= RondelDev::ControlKind) {
            statusTimer->stop();
            if (plugin)
                emit plugin->updatePluginStatus(Idle, false);
        }
    }
    enableStartWhenChecked();
}

// Checks the rows that are not blocked, and one of them is enough to enable Start. Blocked rows
// are unchecked and share one message.
void Rondel_MainWindow::on_select_all_pushButton_clicked()
{
    for (RondelDev *row : table->devices()) {
        if (isLocked(row)) {
            row->setChecked(false);
            lockMessage(QStringLiteral("One or more devices has lock set..."));
        } else if (row->kind() >= RondelDev::DanteKind && row->kind() <= RondelDev::ControlKind) {
            row->setChecked(true);
            ui->start_pushButton->setEnabled(true);
        }
    }
    ui->tableView->viewport()->update();
}

void Rondel_MainWindow::on_deselect_all_pushButton_clicked()
{
    for (RondelDev *row : table->devices())
        row->setChecked(false);
    ui->start_pushButton->setEnabled(false);
    ui->tableView->viewport()->update();
}

// The rebuild checks the rows that need the update and the deselect clears them again, so after a
// change of this box the user chooses the rows anew.
void Rondel_MainWindow::on_force_update_checkBox_clicked(bool)
{
    rebuild();
    on_deselect_all_pushButton_clicked();
}

// Works in two parts. The first shows the wait text and disables the controls; the second runs 50
// ms later, which gives the event loop a chance to paint that state.
void Rondel_MainWindow::on_override_checkBox_clicked(bool)
{
    showStatus(QStringLiteral("Rondel... Rebuilding list please wait..."));
    for (QWidget *w : std::initializer_list<QWidget *> { ui->cancel_pushButton,
             ui->start_pushButton, ui->close_pushButton, ui->clear_file_pushButton,
             ui->select_file_pushButton, ui->select_all_pushButton, ui->deselect_all_pushButton,
             ui->plugin_frame })
        w->setEnabled(false);
    locked = false;
    rebuild();
    QTimer::singleShot(50, this, &Rondel_MainWindow::helperToSetForce);
}

// Override brings force with it: switched on, it checks the force box and greys it out; switched
// off, it unchecks the box and frees it. The box changes before the rebuild because the package
// reader can ask the host for it.
void Rondel_MainWindow::helperToSetForce()
{
    const bool on = ui->override_checkBox->isChecked();
    ui->force_update_checkBox->setChecked(on);
    ui->force_update_checkBox->setEnabled(!on);
    rebuild();
    on_deselect_all_pushButton_clicked();
    ui->cancel_pushButton->setEnabled(false);
    ui->start_pushButton->setEnabled(false);
    ui->close_pushButton->setEnabled(true);
    ui->clear_file_pushButton->setEnabled(true);
    ui->select_file_pushButton->setEnabled(false);
    ui->select_all_pushButton->setEnabled(true);
    ui->deselect_all_pushButton->setEnabled(true);
    ui->plugin_frame->setEnabled(true);
    locked = false;
    ui->tableView->viewport()->update();
    showStatus(Idle);
}

// Start is disabled in both directions; after a run it comes back only through a new selection of
// rows or a file.
void Rondel_MainWindow::setRunControls(bool on)
{
    ui->cancel_pushButton->setEnabled(on);
    ui->start_pushButton->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *> { ui->close_pushButton,
             ui->clear_file_pushButton, ui->select_file_pushButton, ui->select_all_pushButton,
             ui->deselect_all_pushButton })
        w->setEnabled(!on);
}

// Locks the controls, then lets process_first begin after startPauseMs, 500 by default. The locked
// flag stays set when the run ends, until a file is to be selected or the override box is clicked.
void Rondel_MainWindow::on_start_pushButton_clicked()
{
    QMessageBox ask(QMessageBox::Warning, QString(), "Proceed with updating selected devices?",
        QMessageBox::Ok | QMessageBox::Cancel);
    ask.setDefaultButton(QMessageBox::Ok);
    if (ask.exec() != QMessageBox::Ok)
        return;
    // The figures count the rows' results: rows never run after a cancel count in neither.
    successful = failed = 0;
    showStatus(QStringLiteral("Rondel...  Running please wait..."));
    logLine(QStringLiteral("Rondel start updates"));
    // Set before the pause: a Cancel during it clears the flag, and process_first then goes
    // straight to the end of the run.
    running = true;
    setRunControls(true);
    ui->plugin_frame->setEnabled(false);
    locked = true;
    if (plugin)
        emit plugin->setPluginCannotClose(true);
    QTimer::singleShot(startPauseMs, this, &Rondel_MainWindow::process_first);
}

void Rondel_MainWindow::process_first()
{
    process_next(nullptr);
}

// Moves the run on. It gets null at the start and the finished row afterwards; if that is the
// current row, the next checked row still Waiting is taken. With rows A and B checked, null starts
// A, A's done starts B, and B's done finds none left, so the run ends. A status other than Waiting
// is what keeps a finished row from being taken again.
void Rondel_MainWindow::process_next(RondelDev *row)
{
    bool canceled = !running;
    if (!canceled) {
        if (row == currentRow) {
            if (currentRow && currentRow->status() == RondelDev::Failed)
                ui->tableView->viewport()->update();
            currentRow = nullptr;
            if (plugin)
                plugin->setDeviceNoConnect(nullptr);
            for (RondelDev *r : table->devices()) {
                if (r->isChecked() && r->status() == RondelDev::Waiting) {
                    currentRow = r;
                    break;
                }
            }
            ui->tableView->viewport()->update();
        }
        // A signal from some other row leaves currentRow as it was and returns in here, so it
        // cannot advance the run.
        if (currentRow) {
            if (plugin) {
                taDevice *record = currentRow->kind() == RondelDev::DanteKind
                    ? static_cast<taDevice *>(currentRow->danteDevice())
                    : currentRow->kind() == RondelDev::Aes67Kind
                    ? static_cast<taDevice *>(currentRow->aes67Device())
                    : static_cast<taDevice *>(currentRow->vctrlDevice());
                plugin->setDeviceNoConnect(record);
            }
            if (currentRow->status() == RondelDev::Waiting)
                currentRow->stateMachine()->start();
            return;
        }
        showStatus(QStringLiteral("Rondel...  Updates finished..."));
    } else {
        // A canceled run still waits for the current row to report done, and signals of other rows
        // are dropped. Null gets through, for a cancel before the first row was started.
        if (row && row != currentRow)
            return;
        currentRow = nullptr;
        if (plugin) {
            plugin->setDeviceNoConnect(nullptr);
            emit plugin->updatePluginStatus(
                QStringLiteral("Rondel...  Updates finished or canceled..."), true);
        }
    }
    // Cleared before the results box, whose event loop can then let device changes rebuild the
    // table. The plug-in may be closed again only once that box is gone.
    running = false;
    setRunControls(false);
    showResults();
    if (plugin)
        emit plugin->setPluginCannotClose(false);
}

// Counts the checked rows by how they ended, before the box opens. With three checked rows, one
// Updated, one Failed and one still Waiting after a cancel, it shows 1 and 1.
void Rondel_MainWindow::showResults()
{
    for (RondelDev *row : table->devices()) {
        if (!row->isChecked())
            continue;
        if (row->status() == RondelDev::Updated)
            ++successful;
        else if (row->status() == RondelDev::Failed)
            ++failed;
    }
    QString text = QStringLiteral("\n   Successful:\t%1\t\t\n   Failed:\t%2\t\t\n\n")
                       .arg(successful)
                       .arg(failed);
    if (powerCycle)
        text += QStringLiteral(
            "Please cycle power on all updated devices to finalize\nthe update process.");
    QMessageBox b(QMessageBox::NoIcon, QStringLiteral("Updates Complete"), text, QMessageBox::Ok);
    b.setDefaultButton(QMessageBox::Ok);
    // On the window's frame centre, kept on screen: the application's box filter places it
    // again once its size is final, so a move of our own would not hold.
    TavroWindows::centreOnWindow(&b, this);
    b.exec();
}

// Only asks for the stop: the current row goes on until its machine reports done, and process_next
// then ends the run.
void Rondel_MainWindow::on_cancel_pushButton_clicked()
{
    if (plugin)
        emit plugin->updatePluginStatus(
            QStringLiteral("Rondel...  Canceling current operation please wait..."), true);
    running = false;
}

void Rondel_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::handBackClose(this, plugin, [this] { waitSendClose(); });
}

void Rondel_MainWindow::waitSendClose()
{
    if (plugin)
        emit plugin->pluginRequestClose();
}

// Serves both progress handlers, which pass the getter and setter to use. The row is found by name
// because a queued signal can outlast it; an unknown name is ignored, and an equal value spares
// the repaint. Both drawn columns are reported, since the step progress shows in the status text
// as well as in the bar.
void Rondel_MainWindow::storeRowValue(
    const QString &name, int value, int (RondelDev::*get)() const, void (RondelDev::*set)(int))
{
    RondelDev *row = table->findRow(name);
    if (!row || (row->*get)() == value)
        return;
    (row->*set)(value);
    emit table->dataChanged(table->indexOf(name, Rondel::DevList::StatusColumn),
        table->indexOf(name, Rondel::DevList::ProgressColumn));
}

void Rondel_MainWindow::handleProgressVal(QString name, int value)
{
    storeRowValue(name, value, &RondelDev::progress, &RondelDev::setProgress);
}

void Rondel_MainWindow::handleStepProgressVal(QString name, int value)
{
    storeRowValue(name, value, &RondelDev::stepProgress, &RondelDev::setStepProgress);
}

// The last report wins and holds until the next file selection; it decides whether the results ask
// for a power cycle.
void Rondel_MainWindow::handleNeedsPowerCycle(bool needed)
{
    powerCycle = needed;
}

void Rondel_MainWindow::handleDevSendPluginCommand(
    QString name, taDevice::e_dev_type type, QByteArray bytes)
{
    if (plugin)
        emit plugin->sendVelmarAsciiMsg(name, type, bytes);
}
