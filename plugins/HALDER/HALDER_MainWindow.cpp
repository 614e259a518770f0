/*
 * Builds the plug-in's window and ties its widgets, data model, controller, menu builder and
 * target list together. A widget change is emitted as UiDataChange to the model, and device values
 * come back through onDevDataChanged, which sets widgets with their signals blocked so that they
 * are not sent again. A refresh clears the menu, disables the panel and runs a query machine;
 * replies pass through replyHandler to the controller, whose nextState moves that machine on until
 * handle_query_finished enables the panel again. The plug-in's two change flags decide which
 * status text is shown.
 */
#include "HALDER_MainWindow.h"

#include "WindowCentring.h"
#include "ui_HALDER_MainWindow.h"

#include "ActionConfigForm.h"
#include "DataModel.h"
#include "DerivedStateMachine.h"
#include "QueryRestart.h"
#include "QueryStep.h"
#include "DevicesBuilderForm.h"
#include "HALDERController.h"
#include "HalderDevList.h"
#include "HalderPlugin.h"
#include "MenuBuilderForm.h"
#include "MenuEntry.h"
#include "PanelKit.h"
#include "NetSettings.h"
#include "SettingsFolder.h"
#include "TavroPluginFactory.h"
#include "VmDial.h"
#include "taDevice.h"
#include "taDevices.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

// Called ahead of setupUi, so that the resources are registered before the form's widgets are
// built.
static void initWindowResources() { Q_INIT_RESOURCE(HalderBuilder); }

// The order of construction follows the pointers handed on: the target list precedes the devices
// form, the menu builder precedes the model, and the controller comes last because it takes both
// the model and the builder.
HALDER_MainWindow::HALDER_MainWindow(HalderPlugin *plugin)
    : QMainWindow(plugin), ui(new Ui::HALDER_MainWindow), m_plugin(plugin)
{
    initWindowResources();
    m_targets = new Halder::DevList(this);
    ui->setupUi(this);

    ui->danteLock_image->hide();
    ui->danteLock_image_label->hide();
    ui->lockp_checkBox->hide();
    ui->meters_enable_pushButton->hide();
    ui->tabWidget->setCurrentIndex(0);
    ui->device_name_apply_pushButton->setEnabled(false);
    ui->display_timeout_checkBox->hide();
    ui->display_timeout_checkBox->setChecked(true);
    ui->lightbar_timeout_spinBox->hide();
    ui->lightbar_seconds_label->hide();
    // Hidden widgets take no room, the spacers beside them would: the row shows its check box.
    ui->spacer_7->changeSize(0, 0);
    ui->spacer_8->changeSize(0, 0);
    ui->horizontalLayout_8->invalidate();
    ui->lightbar_timeout_checkBox->setText(QStringLiteral("Link timeout to display timeout"));
    ui->gateway_label->hide();
    ui->ip_gateway_lineEdit->hide();
    ui->ip_gateway_lineEdit->setText(QStringLiteral("0.0.0.0"));
    for (VmDial *d : { ui->display_brightness_vmdial, ui->lightbar_brightness_vmdial }) {
        // Blocked so that setting up range and value does not run the parametersChanged slots as
        // if a user had turned the dial.
        const QSignalBlocker block(d);
        d->setTextColor(QColor(255, 255, 255, 255));
        d->setGaugeSize(8);
        d->setShowButtons(false);
        d->setMin(1);
        d->setMax(10);
        d->setDef(1);
        d->setVal(0);
    }

    const QString folder = tavroSettingsFolder();
    QDir().mkpath(folder);
    m_settings = new QSettings(folder + QStringLiteral("/Halder Plugin.ini"), QSettings::IniFormat);
    m_settings->beginGroup(QStringLiteral("Plugin"));
    TavroPluginFactory *factory = m_plugin ? m_plugin->factory() : nullptr;
    // Without a factory the model is written as "Halder"; otherwise it is the factory's first
    // model id, or empty if its list is empty.
    m_settings->setValue(QStringLiteral("model"), factory ? factory->modelIds().value(0) : QStringLiteral("Halder"));
    m_settings->endGroup();
    m_settings->sync();
    m_thirdPartyAllowed = true;

    m_menuBuilder = new MenuBuilderForm(this, this);
    m_devicesBuilder = new DevicesBuilderForm(m_targets, this);
    m_model = new DataModel(m_plugin, m_menuBuilder, this);
    m_controller = new HALDERController(m_plugin, m_model, m_menuBuilder, this);
    connect(m_controller, &HALDERController::rebuildModeCombo, this, &HALDER_MainWindow::rebuildModeCombo);

    // The controller drops changes for keys missing from this list. MAC, IP, SNM and GW have no
    // set command there; a static address goes out through on_apply_ip_pushButton_clicked instead.
    m_model->addItem(QStringLiteral("MAC"), QStringLiteral("0x0A1B2C000000"), false);
    m_model->addItem(QStringLiteral("ID"), false, false);
    m_model->addItem(QStringLiteral("GDR"), false, true);
    m_model->addItem(QStringLiteral("CM"), QStringLiteral("Q-SYS"), true);
    m_model->addItem(QStringLiteral("IP"), QStringLiteral("10.10.10.100"), false);
    m_model->addItem(QStringLiteral("SNM"), QStringLiteral("255.0.0.0"), false);
    m_model->addItem(QStringLiteral("GW"), QStringLiteral("10.10.10.1"), false);
    m_model->addItem(QStringLiteral("LBB"), 100, true);
    m_model->addItem(QStringLiteral("LBT"), 60, true);
    m_model->addItem(QStringLiteral("DB"), 100, true);
    m_model->addItem(QStringLiteral("DT"), 60, true);
    m_model->addItem(QStringLiteral("LPM"), true, true);
    m_model->addItem(QStringLiteral("LP"), QStringLiteral("5937"), true);
    m_model->addItem(QStringLiteral("DL"), false, true);

    ui->mb_content_widget->layout()->addWidget(m_menuBuilder);
    ui->third_party_devices_tab->layout()->addWidget(m_devicesBuilder);
    connect(m_devicesBuilder, &DevicesBuilderForm::showTargetsTab, this, [this] { setCurrentTab(1); });

    connect(this, &HALDER_MainWindow::UiDataChange, m_model, &BaseDataModel::uiUpdateItemData);
    connect(m_model, &BaseDataModel::DevDataChanged, this, &HALDER_MainWindow::onDevDataChanged);
    connect(m_targets, &Halder::DevList::dataChanged, m_devicesBuilder, &DevicesBuilderForm::onMenuChanged);
    connect(m_targets, &Halder::DevList::nameChanged, m_menuBuilder, &MenuBuilderForm::onNameChanged);
    connect(m_targets, &Halder::DevList::dataChanged, m_menuBuilder, &MenuBuilderForm::onDevEntryChanged);
    // Mode changes travel both ways: the window's QscMode and ThirdPartyMode tell the builder, and
    // the builder's uiQscMode and uiThirdPartyMode come back to slots that adjust just the combo
    // and tabs, so the two do not call each other in a loop.
    connect(this, &HALDER_MainWindow::QscMode, m_menuBuilder, &MenuBuilderForm::onQscMode);
    connect(m_menuBuilder, &MenuBuilderForm::uiQscMode, this, &HALDER_MainWindow::onQscMode);
    connect(m_menuBuilder, &MenuBuilderForm::uiThirdPartyMode, this, &HALDER_MainWindow::onThirdPartyMode);
    connect(this, &HALDER_MainWindow::ThirdPartyMode, m_menuBuilder, &MenuBuilderForm::onThirdPartyMode);
    connect(this, &HALDER_MainWindow::HalderMenu, m_menuBuilder, &MenuBuilderForm::onHalderMenu);
    connect(m_menuBuilder, &MenuBuilderForm::HalderMenu, this, &HALDER_MainWindow::onHalderMenu);
    connect(m_controller, &HALDERController::nextState, this, &HALDER_MainWindow::onControllerNextState);
    // Queued, so the handler runs from the event loop after the code that emitted the signal has
    // returned.
    connect(m_plugin, &TavroPlugin::devicesChanged, this, &HALDER_MainWindow::handle_devices_changed, Qt::QueuedConnection);
    connect(m_menuBuilder, &MenuBuilderForm::logData, m_plugin, &TavroPlugin::logData);
    connect(m_menuBuilder, &MenuBuilderForm::sendUdpMessageNoDev, m_controller, &HALDERController::sendUdpMessageNoDev);
    connect(m_menuBuilder, &MenuBuilderForm::sendUdpMessageNoDevNoWait, m_controller, &HALDERController::sendUdpMessageNoDevNoWait);
    connect(m_menuBuilder, &MenuBuilderForm::reQuery, this, &HALDER_MainWindow::on_refresh_pushButton_clicked);
    connect(m_menuBuilder, &MenuBuilderForm::disablePlugin, this, &HALDER_MainWindow::onDisablePlugin);
    connect(m_menuBuilder, &MenuBuilderForm::maxItems, this, &HALDER_MainWindow::onMaxItems);
    connect(m_controller, &HALDERController::disablePlugin, this, &HALDER_MainWindow::onDisablePlugin);
    connect(m_controller, &HALDERController::refresh, this, &HALDER_MainWindow::on_refresh_pushButton_clicked);
    connect(m_menuBuilder, &MenuBuilderForm::menuUpdated, this, qOverload<bool>(&HALDER_MainWindow::onMenuUpdated));
    // With the no-connect flag set, a finished menu transfer does not start a new query.
    if (!m_plugin->getNoConnectFlag())
        connect(m_controller, &HALDERController::finishMenuConfig, this, &HALDER_MainWindow::on_refresh_pushButton_clicked);
    // Connected by text, so a mismatch in name or arguments shows up at run time and not when
    // compiling.
    connect(m_plugin, SIGNAL(updatePluginStatus(QString, bool)), this, SLOT(updatePluginStatus(QString, bool)));
    connect(m_plugin, &HalderPlugin::savetofile, m_plugin, &TavroPlugin::presetSave);
    connect(m_plugin, &HalderPlugin::sendtodevice, m_menuBuilder, &MenuBuilderForm::on_sync_to_dev_pushButton_clicked);
    connect(m_menuBuilder->actionConfigForm(), &ActionConfigForm::block_close_event, m_plugin, &TavroPlugin::block_close_event);

    // Emitted after the connections above, or the builder would miss the initial menu kind.
    emit HalderMenu(0);
    statusBar()->showMessage(QStringLiteral("Disconnected..."));
    rebuildModeCombo(true);
}

// The builder goes first and its pointer is nulled, because onMenuUpdated tests that pointer. The
// devices form is deleted before the target list it was given, and ui last, since slots that run
// during the teardown may still reach for widgets.
HALDER_MainWindow::~HALDER_MainWindow()
{
    delete m_menuBuilder;
    m_menuBuilder = nullptr;
    delete m_devicesBuilder;
    delete m_targets;
    delete m_model;
    delete m_controller;
    delete m_settings;
    delete ui;
}

TavroPlugin *HALDER_MainWindow::plugin() const { return m_plugin; }

void HALDER_MainWindow::setCurrentTab(int index) { ui->tabWidget->setCurrentIndex(index); }

// exec runs its own event loop, so replies, timers and queued slots can run before this returns.
void HALDER_MainWindow::box(const QString &title, const QString &text)
{
    QMessageBox b(QMessageBox::Warning, title, text, QMessageBox::Ok);
    b.setDefaultButton(QMessageBox::Ok);
    TavroWindows::centreOnWindow(&b, window());
    b.exec();
}

void HALDER_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(statusBar(), msg, highlight);
}

// Both flags are set together; onDisablePlugin needs both to bring this message back after a
// transfer.
void HALDER_MainWindow::settingsChangedStatus()
{
    m_plugin->setSettingsChanged(true);
    m_plugin->setUnappliedChanges(true);
    updatePluginStatus(QStringLiteral("Device connected - Settings have changed"), true);
}

// The change flags are cleared just when a device is present, so edits made while disconnected
// stay marked as changed. The text goes out as the plug-in's signal, which comes back to
// updatePluginStatus here.
void HALDER_MainWindow::connectedStatus()
{
    if (m_plugin->device()) {
        m_plugin->setSettingsChanged(false);
        m_plugin->setUnappliedChanges(false);
        emit m_plugin->updatePluginStatus(QStringLiteral("connected..."), false);
    } else {
        emit m_plugin->updatePluginStatus(QStringLiteral("disconnected..."), false);
    }
}

void HALDER_MainWindow::clearStatus() { connectedStatus(); }

void HALDER_MainWindow::replyHandler(QString dev, QByteArray bytes)
{
    if (dev != m_plugin->deviceName())
        return;
    // A late answer the engine sets aside answers no step either (QueryStep): a retried menu
    // read's second answer would otherwise count the read twice and move the query on before
    // its end. The panel sends nothing without waiting, so no answer it needs is lost here.
    if (!QueryStep::answers(m_plugin, bytes))
        return;
    // Told before ReceiveData, which may emit nextState: the machine then hears of the reply while
    // still in the step the reply belongs to. There is no machine until the first refresh.
    if (m_queryMachine)
        m_queryMachine->replyArrived();
    m_controller->ReceiveData(dev, bytes);
}

void HALDER_MainWindow::recvSnapshotData(QByteArray &bytes) { m_model->saveSnapshot(bytes); }

void HALDER_MainWindow::sendSnapshotData(QByteArray bytes, bool suppress_sync)
{
    m_model->loadSnapshot(QByteArray(bytes), suppress_sync);
}

void HALDER_MainWindow::handle_devices_changed()
{
    taDevice *dev = m_plugin->device();
    if (!dev)
        return;
    ui->dev_model->setText(dev->model());
    ui->dev_name->setText(m_plugin->deviceName());
    ui->dev_ip->setText(dev->address().toString());
    ui->dev_mac->setText(dev->macAddress());
    taDevices *list = dev->deviceList();
    // Level values are shown for versions strictly above 1.1.0; a device at exactly 1.1.0 still
    // has them hidden. The fixed number serves as the limit when the device has no list to convert
    // the text. Both sides are unsigned, so a version with its top bit set does not compare as
    // negative.
    const quint32 gate = list ? list->shortVersionFromString(QStringLiteral("1.1.0")) : 0x01010000u;
    m_menuBuilder->actionConfigForm()->setLevelValueHidden(!(quint32(dev->mcuVersion()) > gate));
    // The first change that finds a device starts the query half a second later; later ones just
    // update the labels. With this object as context, the timer does nothing if the window is gone
    // by then.
    if (m_firstDevicesChange) {
        m_firstDevicesChange = false;
        QTimer::singleShot(500, this, &HALDER_MainWindow::on_refresh_pushButton_clicked);
    }
    const QSignalBlocker block(ui->lockp_checkBox);
    ui->lockp_checkBox->setChecked(dev->paramLock());
    ui->plugin_frame->setEnabled(!dev->paramLock());
}

void HALDER_MainWindow::on_refresh_pushButton_clicked()
{
    m_menuBuilder->clearMenu(true);
    // Besides locking out the user, the disabled frame tells onMenuUpdated that menu changes come
    // from the read and are not edits.
    ui->plugin_frame->setEnabled(false);
    ui->refresh_pushButton->setEnabled(false);
    // A fresh machine is used for each refresh, and handle_query_finished is the slot that undoes
    // the disabling above.
    restartQueryMachine(m_queryMachine, new Halder::DerivedStateMachine(this), m_controller,
        &HALDERController::sendUdpMessage, this, &HALDER_MainWindow::handle_query_finished, m_plugin->asciiTimer(),
        m_plugin->device());
    // After timedOut, as the reply timer's second receiver.
    connect(m_plugin->asciiTimer(), &QTimer::timeout, m_queryMachine, &Halder::DerivedStateMachine::holdStepTimer);
}

// The controller also emits nextState for replies outside a query; with no machine yet, they are
// dropped here.
void HALDER_MainWindow::onControllerNextState()
{
    if (m_queryMachine)
        emit m_queryMachine->nextState();
}

void HALDER_MainWindow::handle_query_finished()
{
    // The menu is compared when both reads are complete, since a partial menu would give a
    // different hash. The first key of the packet map is that hash, and firstKey needs a map that
    // is not empty.
    if (m_menuBuilder->isDevListReadDone() && m_menuBuilder->isMenuReadDone()) {
        const QString hash = m_menuBuilder->menuPackets().firstKey();
        const QString device = m_menuBuilder->deviceMenuId();
        // The box runs an event loop, so the machine's signals are held back meanwhile, and its
        // earlier blocking state is put back afterwards.
        const bool blocked = m_queryMachine ? m_queryMachine->blockSignals(true) : false;
        // An id of NONE is tested first: it would differ from the hash too, and the user would get
        // the less exact message.
        if (device == QLatin1String("NONE") && !m_plugin->getNoConnectFlag())
            box(QStringLiteral("Warning: Missing Menu"), QStringLiteral("The device reports that there is no menu configured."));
        else if (device != hash && !m_plugin->getNoConnectFlag())
            box(QStringLiteral("Menu Hash Error"), QStringLiteral("The retrieved menu hash does not match the menu structure."));
        if (m_queryMachine)
            m_queryMachine->blockSignals(blocked);
    }
    // The widgets now show what the device reported, so the change flags and the builder's
    // modified mark are reset.
    connectedStatus();
    ui->plugin_frame->setEnabled(true);
    ui->refresh_pushButton->setEnabled(true);
    m_menuBuilder->clearMenuModified();
}

// Shows one device value in its widgets. The controller's signals are blocked meanwhile, and every
// way out puts back the state found on entry instead of simply unblocking.
void HALDER_MainWindow::onDevDataChanged(QString key, QVariant value)
{
    const bool blocked = m_controller->blockSignals(true);
    const QString text = value.toString();
    // Accepts true and false as well as numbers: "1" and "true" are on, "0", "false" and empty
    // text are off.
    auto asBool = [&] { return text == QLatin1String("true") || (text != QLatin1String("false") && text.toInt() != 0); };
    if (key == QLatin1String("ID")) {
        const QSignalBlocker b(ui->identify_checkBox);
        ui->identify_checkBox->setChecked(asBool());
    } else if (key == QLatin1String("CM")) {
        // Unblocked early, because this branch emits signals that pass the mode on, and what the
        // controller emits in response must get through.
        m_controller->blockSignals(blocked);
        if (text == QLatin1String("NONE")) {
            // This text can be found just when rebuildModeCombo was called with true, which the
            // controller does for a mode of NONE before sending the value.
            selectModeText(QStringLiteral("Please select mode"));
            // Tab 1 holds the targets and tab 2 the menu builder. Without a mode both are off,
            // Q-SYS opens just the builder, and 3rd Party opens both.
            ui->tabWidget->setTabEnabled(1, false);
            ui->tabWidget->setTabEnabled(2, false);
        } else if (text == QLatin1String("Q-SYS")) {
            emit QscMode();
            selectModeText(QStringLiteral("Q-SYS"));
            emit UiDataChange(QStringLiteral("CM"), QStringLiteral("Q-SYS"));
            ui->tabWidget->setTabEnabled(1, false);
            ui->tabWidget->setTabEnabled(2, true);
        } else if (text == QLatin1String("THIRD_PARTY")) {
            emit ThirdPartyMode();
            selectModeText(QStringLiteral("3rd Party"));
            emit UiDataChange(QStringLiteral("CM"), QStringLiteral("THIRD_PARTY"));
            ui->tabWidget->setTabEnabled(1, true);
            ui->tabWidget->setTabEnabled(2, true);
        }
        return;
    } else if (key == QLatin1String("IP")) {
        const QSignalBlocker b(ui->ip_address_lineEdit);
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('0'))) {
            ui->ip_apply_static_checkBox->setChecked(true);
            ui->ip_address_lineEdit->setText(text);
        } else {
            ui->ip_apply_static_checkBox->setChecked(false);
            // setChecked does not emit clicked, so the handler is called by hand. The controller
            // is unblocked first because that handler sends a command.
            m_controller->blockSignals(blocked);
            on_ip_apply_static_checkBox_clicked(false);
            ui->ip_address_lineEdit->clear();
            return;
        }
    } else if (key == QLatin1String("SNM")) {
        const QSignalBlocker b(ui->ip_netmask_lineEdit);
        ui->ip_netmask_lineEdit->setText(!text.isEmpty() && !text.startsWith(QLatin1Char('0')) ? text : QString());
    } else if (key == QLatin1String("LBB")) {
        const QSignalBlocker b(ui->lightbar_brightness_vmdial);
        ui->lightbar_brightness_vmdial->setVal(text.toInt());
    } else if (key == QLatin1String("LBT")) {
        const QSignalBlocker b(ui->lightbar_timeout_checkBox);
        const QSignalBlocker c(ui->lightbar_timeout_spinBox);
        // The number counts just as on or off: with LBT 30 and a display timeout of 60, the box is
        // checked and the spin box shows 60.
        ui->lightbar_timeout_checkBox->setChecked(text.toInt() != 0);
        ui->lightbar_timeout_spinBox->setEnabled(text.toInt() != 0);
        if (text.toInt() != 0)
            ui->lightbar_timeout_spinBox->setValue(ui->display_timeout_spinBox->value());
    } else if (key == QLatin1String("DB")) {
        const QSignalBlocker b(ui->display_brightness_vmdial);
        ui->display_brightness_vmdial->setVal(text.toInt());
    } else if (key == QLatin1String("DT")) {
        const QSignalBlocker b(ui->display_timeout_checkBox);
        const QSignalBlocker c(ui->display_timeout_spinBox);
        // All three are blocked, or setting DT 60 would run the spin box slots and send DT and LBT
        // back out.
        const QSignalBlocker d(ui->lightbar_timeout_spinBox);
        const int v = text.toInt();
        // Zero means the display has no timeout: the box is checked, and the spin box is disabled
        // but keeps its last number.
        ui->display_timeout_checkBox->setChecked(v == 0);
        ui->display_timeout_spinBox->setEnabled(v != 0);
        if (v != 0) {
            ui->display_timeout_spinBox->setValue(v);
            if (ui->lightbar_timeout_checkBox->isChecked())
                ui->lightbar_timeout_spinBox->setValue(v);
        }
    } else if (key == QLatin1String("LPM")) {
        const QSignalBlocker b(ui->security_checkBox);
        ui->security_checkBox->setChecked(asBool());
        // The PIN can be edited only while the lock is off, as in on_security_checkBox_clicked.
        ui->security_pin_lineEdit->setEnabled(!asBool());
    } else if (key == QLatin1String("LP")) {
        const QSignalBlocker b(ui->security_pin_lineEdit);
        ui->security_pin_lineEdit->setText(text);
    } else if (key == QLatin1String("GDR")) {
        const QSignalBlocker b(ui->display_rotation_90_radioButton);
        const QSignalBlocker c(ui->display_rotation_none_radioButton);
        ui->display_rotation_90_radioButton->setChecked(asBool());
        ui->display_rotation_none_radioButton->setChecked(!asBool());
    }
    m_controller->blockSignals(blocked);
}

// The position of a mode depends on whether the first entry is present: menuModeNames[1] is at
// index 1 with it and at 0 without it. That is why modes are looked up by text and not by index.
void HALDER_MainWindow::rebuildModeCombo(bool withNone)
{
    const QSignalBlocker b(ui->halder_menu_mode_comboBox);
    ui->halder_menu_mode_comboBox->clear();
    if (withNone)
        ui->halder_menu_mode_comboBox->addItem(menuModeNames[0]);
    ui->halder_menu_mode_comboBox->addItem(menuModeNames[1]);
    if (m_thirdPartyAllowed)
        ui->halder_menu_mode_comboBox->addItem(menuModeNames[2]);
}

void HALDER_MainWindow::selectModeText(const QString &text)
{
    const QSignalBlocker b(ui->halder_menu_mode_comboBox);
    // A text that is not in the list gives -1, which leaves the combo with no selection.
    ui->halder_menu_mode_comboBox->setCurrentIndex(ui->halder_menu_mode_comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void HALDER_MainWindow::on_halder_menu_mode_comboBox_currentIndexChanged(int)
{
    // Read before the rebuild, which clears the list. Picking the placeholder entry changes
    // nothing.
    const QString text = ui->halder_menu_mode_comboBox->currentText();
    if (text == menuModeNames[0])
        return;
    settingsChangedStatus();
    {
        const QSignalBlocker b(ui->halder_menu_mode_comboBox);
        // Once a real mode is picked, the placeholder is dropped from the list and the pick is
        // selected again, with signals blocked so that this slot does not run itself.
        rebuildModeCombo(false);
        selectModeText(text);
    }
    confirmModeChange();
}

void HALDER_MainWindow::confirmModeChange()
{
    QMessageBox b(QMessageBox::Warning, QStringLiteral("Warning: Changing menu"),
        QStringLiteral("This action will modify the menu structure.  If changes have been made\nwithout saving them to a file "
                       "or sending them to the device, they will\nbe lost.\n\nProceed with this action?"),
        QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter does not discard the menu.
    b.setDefaultButton(QMessageBox::No);
    if (b.exec() != QMessageBox::Yes)
        return;
    const QString text = ui->halder_menu_mode_comboBox->currentText();
    if (text == menuModeNames[1]) {
        // The mode goes to the model first and the builder then switches its menu, so the model
        // already holds the new mode while the builder rebuilds.
        emit UiDataChange(QStringLiteral("CM"), QStringLiteral("Q-SYS"));
        emit QscMode();
    } else if (text == menuModeNames[2]) {
        emit UiDataChange(QStringLiteral("CM"), QStringLiteral("THIRD_PARTY"));
        emit ThirdPartyMode();
    }
    // Lets queued slots and repaints caused by the switch run before control returns to the combo
    // box.
    QApplication::processEvents();
}

void HALDER_MainWindow::onQscMode()
{
    selectModeText(menuModeNames[1]);
    ui->tabWidget->setTabEnabled(1, false);
    ui->tabWidget->setTabEnabled(2, true);
}

void HALDER_MainWindow::onThirdPartyMode()
{
    selectModeText(menuModeNames[2]);
    ui->tabWidget->setTabEnabled(1, true);
    ui->tabWidget->setTabEnabled(2, true);
}

void HALDER_MainWindow::clickMenuBuilder() { ui->tabWidget->setCurrentIndex(2); }

// Checks one of the three menu kinds, 0 for volume only, 1 for menus only and 2 for the full menu.
// Higher values are ignored, so the current choice stays.
void HALDER_MainWindow::onHalderMenu(uchar kind)
{
    if (kind > 2)
        return;
    m_menuBuilder->setVolumeOnlyChecked(kind == 0);
    m_menuBuilder->setMenusOnlyChecked(kind == 1);
    m_menuBuilder->setFullMenuChecked(kind == 2);
}

void HALDER_MainWindow::onDisablePlugin(bool disable)
{
    if (disable)
        updatePluginStatus(QStringLiteral("Please wait...  Transferring data."), true);
    else if (m_plugin->settingsChanged() && m_plugin->unappliedChanges())
        updatePluginStatus(QStringLiteral("Device connected - Settings have changed"), true);
    else
        updatePluginStatus(QStringLiteral("Connected..."), false);
    ui->plugin_frame->setEnabled(!disable);
    ui->refresh_pushButton->setEnabled(!disable);
}

void HALDER_MainWindow::onMaxItems(bool max)
{
    if (max)
        updatePluginStatus(QStringLiteral("Max menu items..."), true);
    else if (!(m_plugin->settingsChanged() && m_plugin->unappliedChanges()))
        updatePluginStatus(QStringLiteral("Connected..."), false);
}

void HALDER_MainWindow::onMenuUpdated(bool clear)
{
    // During a query or a transfer the frame is disabled, and menu changes then touch neither
    // flags nor status. The sync button below is updated in either case.
    if (ui->plugin_frame->isEnabled()) {
        if (clear) {
            clearStatus();
        } else {
            m_plugin->setSettingsChanged(true);
            m_plugin->setUnappliedChanges(true);
            updatePluginStatus(QStringLiteral("Menu has changed..."), true);
        }
    }
    if (m_menuBuilder)
        m_menuBuilder->updateSyncButton();
}

void HALDER_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::handBackClose(this, m_plugin, [this] { waitSendClose(); });
}

void HALDER_MainWindow::waitSendClose() { emit m_plugin->pluginRequestClose(); }

void HALDER_MainWindow::on_identify_checkBox_clicked(bool checked) { emit UiDataChange(QStringLiteral("ID"), checked); }

void HALDER_MainWindow::on_factory_reset_pushButton_clicked()
{
    // The local menu is put into the unset mode before the command goes out. When a reply
    // containing DEFAULTS arrives, the controller emits refresh and the window reads everything
    // again.
    if (MenuEntry *root = m_menuBuilder->rootEntry())
        root->onMenuMode(MENU_MODE_UNSET);
    m_controller->sendFactoryReset();
}

bool HALDER_MainWindow::validateIpField(QLineEdit *field)
{
    return checkIpLineEdit(field, false);
}

void HALDER_MainWindow::on_ip_address_lineEdit_editingFinished()
{
    // An empty field is allowed without a message, because an empty address stands for no static
    // address.
    if (!ui->ip_address_lineEdit->text().isEmpty())
        validateIpField(ui->ip_address_lineEdit);
}

void HALDER_MainWindow::on_ip_netmask_lineEdit_editingFinished()
{
    if (!ui->ip_netmask_lineEdit->text().isEmpty())
        validateIpField(ui->ip_netmask_lineEdit);
}

void HALDER_MainWindow::on_ip_apply_static_checkBox_clicked(bool checked)
{
    ui->ip_address_lineEdit->setEnabled(checked);
    ui->ip_netmask_lineEdit->setEnabled(checked);
    ui->apply_ip_pushButton->setEnabled(checked);
    // Unchecking takes effect at once: the fields are emptied first, so that the apply slot takes
    // its empty-address path. Checking just opens the fields, and nothing is sent until Apply is
    // pressed.
    if (!checked) {
        ui->ip_address_lineEdit->clear();
        ui->ip_netmask_lineEdit->clear();
        on_apply_ip_pushButton_clicked();
    }
    settingsChangedStatus();
}

void HALDER_MainWindow::on_apply_ip_pushButton_clicked()
{
    const QString address = ui->ip_address_lineEdit->text();
    const QString mask = ui->ip_netmask_lineEdit->text();
    QByteArray command;
    // The mask is ignored when the address is empty, and the all-zero command goes out.
    if (address.isEmpty()) {
        command = "SSIPC 0.0.0.0 0.0.0.0 0.0.0.0\r";
    } else {
        // Only a dotted address reaches the command line: no other words ride along. The
        // refusal is the one the fields give when they are left.
        if (!validateIpField(ui->ip_address_lineEdit) || !validateIpField(ui->ip_netmask_lineEdit))
            return;
        command = QStringLiteral("SSIPC %1 %2 0.0.0.0\r").arg(address, mask).toLatin1();
    }
    m_controller->sendUdpMessageNoDev(command);
    if (m_plugin->device()) {
        // The flags are cleared on sending, without waiting for the device's reply.
        m_plugin->setSettingsChanged(false);
        m_plugin->setUnappliedChanges(false);
        emit m_plugin->updatePluginStatus(QStringLiteral("connected..."), false);
    } else {
        emit m_plugin->updatePluginStatus(QStringLiteral("disconnected..."), false);
    }
}

void HALDER_MainWindow::on_display_brightness_vmdial_parametersChanged()
{
    emit UiDataChange(QStringLiteral("DB"), int(ui->display_brightness_vmdial->Val()));
}

void HALDER_MainWindow::on_lightbar_brightness_vmdial_parametersChanged()
{
    emit UiDataChange(QStringLiteral("LBB"), int(ui->lightbar_brightness_vmdial->Val()));
}

void HALDER_MainWindow::on_display_timeout_spinBox_valueChanged(int value)
{
    emit UiDataChange(QStringLiteral("DT"), value);
    // While the timeouts are linked, a change to 45 goes out as both DT 45 and LBT 45.
    if (ui->lightbar_timeout_checkBox->isChecked())
        emit UiDataChange(QStringLiteral("LBT"), value);
}

void HALDER_MainWindow::on_display_timeout_checkBox_clicked()
{
    // Checked means no timeout and is sent as 0, matching how onDevDataChanged reads DT.
    // Unchecking sends a timeout of 10.
    if (ui->display_timeout_checkBox->isChecked()) {
        ui->display_timeout_spinBox->setEnabled(false);
        emit UiDataChange(QStringLiteral("DT"), 0);
    } else {
        ui->display_timeout_spinBox->setEnabled(true);
        emit UiDataChange(QStringLiteral("DT"), 10);
    }
}

void HALDER_MainWindow::on_lightbar_timeout_spinBox_valueChanged(int value) { emit UiDataChange(QStringLiteral("LBT"), value); }

void HALDER_MainWindow::on_lightbar_timeout_checkBox_clicked()
{
    if (ui->lightbar_timeout_checkBox->isChecked()) {
        ui->lightbar_timeout_spinBox->setEnabled(true);
        ui->lightbar_timeout_spinBox->setValue(ui->display_timeout_spinBox->value());
        // setValue triggers the spin box's own slot just when the number differs. This emit covers
        // the case where it already equals the display timeout and nothing would otherwise be
        // sent.
        emit UiDataChange(QStringLiteral("LBT"), ui->display_timeout_spinBox->value());
    } else {
        ui->lightbar_timeout_spinBox->setEnabled(false);
        emit UiDataChange(QStringLiteral("LBT"), 0);
    }
}

void HALDER_MainWindow::on_security_pin_lineEdit_editingFinished()
{
    const QString text = ui->security_pin_lineEdit->text();
    // The anchors demand exactly four digits, so 123 and 12345 are both refused. The match is
    // passed on as text, not as a number.
    if (QRegularExpression(QStringLiteral("^\\d\\d\\d\\d$")).match(text).hasMatch()) {
        emit UiDataChange(QStringLiteral("LP"), text);
        return;
    }
    // Opening the box takes the focus from the field, which would emit editingFinished again and
    // open a second box, so the field's signals are blocked until the slot ends.
    const QSignalBlocker b(ui->security_pin_lineEdit);
    box(QStringLiteral("Invalid entry"), QStringLiteral("Invalid PIN: can only be 4 digits [0-9]"));
}

void HALDER_MainWindow::on_security_checkBox_clicked(bool checked)
{
    emit UiDataChange(QStringLiteral("LPM"), checked);
    ui->security_pin_lineEdit->setEnabled(!checked);
}

void HALDER_MainWindow::on_device_name_lineEdit_textChanged(const QString &text)
{
    ui->device_name_apply_pushButton->setEnabled(!text.isEmpty());
    // An emptied field is no pending change, so it disables the button without touching the
    // status.
    if (!text.isEmpty())
        settingsChangedStatus();
}

void HALDER_MainWindow::on_device_name_lineEdit_editingFinished()
{
    checkNameLineEdit(ui->device_name_lineEdit);
    // Tested after the name check, so that a field the check leaves empty cannot be applied.
    if (ui->device_name_lineEdit->text().isEmpty())
        ui->device_name_apply_pushButton->setEnabled(false);
}

void HALDER_MainWindow::on_device_name_apply_pushButton_clicked()
{
    m_controller->sendDeviceName(ui->device_name_lineEdit->text());
    {
        // With the field's signals blocked, clearing it does not run the textChanged slot, so the
        // button has to be disabled by hand. The name has been sent before this point.
        const QSignalBlocker b(ui->device_name_lineEdit);
        ui->device_name_lineEdit->clear();
        ui->device_name_apply_pushButton->setEnabled(false);
    }
    connectedStatus();
}

// The checked argument is ignored: a click on either button sends that button's own value, false
// for no rotation and true for 90 degrees.
void HALDER_MainWindow::on_display_rotation_none_radioButton_clicked(bool) { emit UiDataChange(QStringLiteral("GDR"), false); }
void HALDER_MainWindow::on_display_rotation_90_radioButton_clicked(bool) { emit UiDataChange(QStringLiteral("GDR"), true); }
