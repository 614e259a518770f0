/*
 * Shows one device's settings and sends the user's changes to it. The first device starts a query
 * sequence, and the panel is disabled while it runs; replies go to recvVelmarAsciiMsg, which acts
 * at once or stores values in dataModel for update_gui, then moves the sequence on. In the other
 * direction, control slots read the widgets and queue commands, with a delay timer for each volume
 * fader. Widgets whose change signals send commands are filled from the device with signals
 * blocked, or the values would go straight back. Presets are written from the widgets and applied
 * through the same slots and senders.
 */
#include "Olvic_MainWindow.h"

#include "ui_Olvic_MainWindow.h"

#include "DanteDevice.h"
#include "DerivedStateMachine.h"
#include "LoadReport.h"
#include "QueryRestart.h"
#include "QueryStep.h"
#include "ReplyText.h"
#include "PanelKit.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "VelmarSamplePlugin.h"
#include "VmDspKnob.h"
#include "VmLED.h"
#include "taDevices.h"

#include <QSignalBlocker>
#include <QTimer>

using namespace Olvic;

namespace {

// Used both when a preset is written and when one is checked, so both sides name the same version.
const char *const fileVersion = "1.0";

struct EdidChoice
{
    const char *text;
    int value;
};
// Presets store the position in this list while the device is sent the value, so reordering the
// entries changes what saved presets mean. A sixth entry also needs the limit of 4 in presetValue
// raised.
const EdidChoice edidChoices[] = {
    { "1080P 2.0 CH", 0 },
    { "1080i 2.0 CH", 3 },
    { "3D    2.0 CH", 6 },
    { "4K    2.0 CH", 9 },
    { "Copy from sink (Output)", 15 },
};

const QColor hdcpOnColour(0, 255, 0, 255);
const QColor hdcpOffColour(255, 121, 0, 255);

// Keeps the plug-in's settings-changed flag across a change that must not touch it.
class ChangedFlagKeeper
{
public:
    // Reads the flag at once, so p must not be null; whatever the scope does to the flag is undone
    // at its end.
    explicit ChangedFlagKeeper(TavroPlugin *p)
        : plugin(p)
        , was(p->settingsChanged())
    { }
    ~ChangedFlagKeeper() { plugin->setSettingsChanged(was); }

private:
    TavroPlugin *plugin;
    bool was;
};

} // namespace

Olvic_MainWindow::Olvic_MainWindow(VelmarSamplePlugin *plugin)
    : QMainWindow(plugin)
    , ui(new Ui::Olvic_MainWindow)
    , plugin(plugin)
{
    ui->setupUi(this);
    initControls();
    firstDeviceChange = true;
    queryFinished = false;

    // faderMoved starts these timers, so no slider may change before this loop has run. They are
    // children of the window and go with it.
    QTimer **timers[] = { &hdmiOutLVolTimer, &hdmiOutRVolTimer, &analogOut1VolTimer, &analogOut2VolTimer,
        &danteOut1VolTimer, &danteOut2VolTimer, &danteOut3VolTimer, &danteOut4VolTimer };
    for (QTimer **t : timers) {
        *t = new QTimer(this);
        (*t)->stop();
    }
    levelPoll = new PanelKit::LevelPoll(plugin, ui->meters_enable_pushButton, this);

    // Queued, so both slots run from the event loop and not inside the plug-in's own call.
    connect(plugin, &TavroPlugin::deviceChanged, this, &Olvic_MainWindow::handle_device_changed, Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updateGuiData, this, &Olvic_MainWindow::update_gui, Qt::QueuedConnection);
    connect(hdmiOutLVolTimer, &QTimer::timeout, this, &Olvic_MainWindow::handle_hdmi_out_l_vol_timer_signal);
    connect(hdmiOutRVolTimer, &QTimer::timeout, this, &Olvic_MainWindow::handle_hdmi_out_r_vol_timer_signal);
    connect(analogOut1VolTimer, &QTimer::timeout, this, &Olvic_MainWindow::handle_analog_out_1_vol_timer_signal);
    connect(analogOut2VolTimer, &QTimer::timeout, this, &Olvic_MainWindow::handle_analog_out_2_vol_timer_signal);
    connect(danteOut1VolTimer, &QTimer::timeout, this, &Olvic_MainWindow::handle_dante_out_1_vol_timer_signal);
    connect(danteOut2VolTimer, &QTimer::timeout, this, &Olvic_MainWindow::handle_dante_out_2_vol_timer_signal);
    connect(danteOut3VolTimer, &QTimer::timeout, this, &Olvic_MainWindow::handle_dante_out_3_vol_timer_signal);
    connect(danteOut4VolTimer, &QTimer::timeout, this, &Olvic_MainWindow::handle_dante_out_4_vol_timer_signal);
    connect(plugin, &TavroPlugin::updatePluginStatus, this, &Olvic_MainWindow::updatePluginStatus);

    ui->tabWidget->setCurrentIndex(0);
    // Called by hand because setCurrentIndex emits nothing when tab 0 is already current.
    on_tabWidget_currentChanged(0);
    // Stays disabled until handle_query_finished, so nothing can be edited before the query
    // sequence has ended.
    ui->plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
    // setChecked does not emit clicked, so no ADVR goes out. The stacked page keeps its state from
    // initControls until updateRoutingView runs again.
    ui->adv_routing_checkBox->setChecked(true);
    ui->adv_routing_widget->hide();
}

Olvic_MainWindow::~Olvic_MainWindow()
{
    delete ui;
}

// Fills the widget lists that the rest of the class indexes, so their order is part of the logic.
// In the pad lists entry 0 is Pro and entry 1 is Consumer; in the channel lists channel 1 is entry
// 0.
void Olvic_MainWindow::initControls()
{
    {
        // Adding the first item moves the current index from -1 to 0, which would otherwise run
        // the EDID slot and send a command.
        const QSignalBlocker block(ui->edid_management_comboBox);
        for (const EdidChoice &c : edidChoices)
            ui->edid_management_comboBox->addItem(QIcon(), QString::fromLatin1(c.text), c.value);
        ui->edid_management_comboBox->setCurrentIndex(0);
    }
    txSignalLeds = { ui->in_1_signal_vmled, ui->in_2_signal_vmled, ui->in_3_signal_vmled, ui->in_4_signal_vmled };
    rxSignalLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled };
    txNameEdits = { ui->in_1_name_lineEdit, ui->in_2_name_lineEdit, ui->in_3_name_lineEdit, ui->in_4_name_lineEdit };
    txStatusEdits = { ui->in_1_lineEdit, ui->in_2_lineEdit, ui->in_3_lineEdit, ui->in_4_lineEdit };
    analogIn1PadButtons = { ui->analog_in_1_pro_radioButton, ui->analog_in_1_consumer_radioButton };
    ui->analog_in_1_pro_radioButton->setChecked(true);
    analogIn2PadButtons = { ui->analog_in_2_pro_radioButton, ui->analog_in_2_consumer_radioButton };
    ui->analog_in_2_pro_radioButton->setChecked(true);
    hdmiOutMuteBoxes = { ui->hdmi_out_l_mute_checkBox, ui->hdmi_out_r_mute_checkBox };
    hdmiOutVolSliders = { ui->hdmi_out_l_vol_verticalSlider, ui->hdmi_out_r_vol_verticalSlider };
    analogOutMuteBoxes = { ui->analog_out_1_mute_checkBox, ui->analog_out_2_mute_checkBox };
    analogOutVolSliders = { ui->analog_out_1_vol_verticalSlider, ui->analog_out_2_vol_verticalSlider };
    danteOutMuteBoxes = { ui->dante_out_1_mute_checkBox, ui->dante_out_2_mute_checkBox, ui->dante_out_3_mute_checkBox,
        ui->dante_out_4_mute_checkBox };
    danteOutVolSliders = { ui->dante_out_1_vol_verticalSlider, ui->dante_out_2_vol_verticalSlider,
        ui->dante_out_3_vol_verticalSlider, ui->dante_out_4_vol_verticalSlider };
    danteOutMonoMixBoxes = { ui->dante_out_mono_mix_12_checkBox, ui->dante_out_mono_mix_34_checkBox };
    // Bus by bus, in the order of DataModel::mixParams: vmdspknob_2_3 is entry 5 + 2 = 7, which is
    // knob 8.
    mixKnobs = { ui->vmdspknob_1_1, ui->vmdspknob_1_2, ui->vmdspknob_1_3, ui->vmdspknob_1_4, ui->vmdspknob_1_5,
        ui->vmdspknob_2_1, ui->vmdspknob_2_2, ui->vmdspknob_2_3, ui->vmdspknob_2_4, ui->vmdspknob_2_5,
        ui->vmdspknob_3_1, ui->vmdspknob_3_2, ui->vmdspknob_3_3, ui->vmdspknob_3_4, ui->vmdspknob_3_5,
        ui->vmdspknob_4_1, ui->vmdspknob_4_2, ui->vmdspknob_4_3, ui->vmdspknob_4_4, ui->vmdspknob_4_5 };
    rxNameEdits = { ui->out_1_name_lineEdit, ui->out_2_name_lineEdit };
    rxSubscriptionEdits = { ui->out_1_lineEdit, ui->out_2_lineEdit };
    ui->adv_routing_checkBox->setChecked(false);
    // Needs mixKnobs filled, since it enables or disables the first five.
    updateRoutingView();
    plugin->setSettingsChanged(false);
    ui->meters_enable_pushButton->setChecked(false);
}

// The indexed command builders return an empty array for an index out of range; it is dropped
// here, so callers need not test for it.
void Olvic_MainWindow::send(const QByteArray &bytes, bool changed)
{
    if (!bytes.isEmpty())
        plugin->queueAsciiSet(plugin->deviceName(), bytes, changed);
}

// Blocks toggled while the state is set. setChecked does not emit clicked either, so a caller that
// wants the command sent must call the slot or sender itself, as applyPresetValue does.
void Olvic_MainWindow::setChecked(QAbstractButton *button, bool on)
{
    const QSignalBlocker block(button);
    button->setChecked(on);
}

// ---- device binding ----

void Olvic_MainWindow::handle_device_changed()
{
    // Runs on device changes and on each resize, so everything here must bear being repeated; only
    // the firstDeviceChange branch happens once.
    taDevice *device = plugin->device();
    if (!device)
        return;
    if (!plugin->meetsMinFeatureVersion()) {
        for (VmLED *led : txSignalLeds + rxSignalLeds)
            led->hide();
        ui->meters_enable_pushButton->hide();
    }
    ui->dev_model->setText(device->model());
    ui->dev_name->setText(plugin->deviceName());
    ui->dev_ip->setText(device->address().toString());
    ui->dev_mac->setText(device->macAddress());
    updateLockIcons();

    DanteDevice *dante = PanelKit::danteRecord(device);
    PanelKit::showTxChannels(dante, txNameEdits, txStatusEdits, txNameEdits.size());
    // The first device starts the query. Later changes only refresh the locks, and not while a
    // query runs, because handle_query_finished applies them at its end.
    if (firstDeviceChange) {
        firstDeviceChange = false;
        ui->plugin_frame->setEnabled(false);
        startQueryStateMachine();
        if (ui->meters_enable_pushButton->isChecked())
            QTimer::singleShot(PanelKit::LevelPoll::intervalMs, this, &Olvic_MainWindow::queryAudioLevels);
    } else if (queryFinished) {
        applyLockStates();
    }
    // Without a Dante record both lists are empty. A channel beyond the names keeps its old text,
    // while one beyond the routes is passed on as null.
    const QVector<QString> rxNames = dante ? dante->rxChannelNames() : QVector<QString>();
    const QVector<DanteDeviceRoute *> routes = dante ? dante->rxChannelRoutes() : QVector<DanteDeviceRoute *>();
    for (int j = 0; j < rxNameEdits.size(); ++j) {
        if (j < rxNames.size())
            PanelKit::setElidedLineEditText(rxNameEdits[j], rxNames.at(j));
        PanelKit::setElidedLineEditText(
            rxSubscriptionEdits[j], PanelKit::subscriptionText(j < routes.size() ? routes.at(j) : nullptr));
    }
}

void Olvic_MainWindow::updateLockIcons()
{
    PanelKit::updateLockIndicators({ ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox },
        plugin->device());
}

void Olvic_MainWindow::applyLockStates()
{
    // A Dante lock disables the lockp box in either state, but the settings only when that box is
    // checked. Without a Dante lock everything here is enabled, whatever the box says.
    const bool locked = PanelKit::isDanteLocked(plugin->device());
    const bool enable = !locked || !ui->lockp_checkBox->isChecked();
    if (locked)
        ui->lockp_checkBox->setEnabled(false);
    else
        ui->lockp_checkBox->setEnabled(true);
    for (QWidget *w : { static_cast<QWidget *>(ui->adv_routing_checkBox), ui->HDMI_SETUP, ui->ANALOG_IN_12,
             ui->OUTPUT_SETUP, ui->SOURCE_SELECT })
        w->setEnabled(enable);
}

void Olvic_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Fills the name and subscription fields again for the new size. If a device is already set,
    // this can also be the call that starts the first query.
    handle_device_changed();
}

void Olvic_MainWindow::updatePluginStatus(QString msg, bool hightlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, hightlight);
}

// ---- query sequence ----

void Olvic_MainWindow::startQueryStateMachine()
{
    // Cleared first, so that a device change during the query leaves the lock states alone. The
    // machine's requests come to handleSmGetRequest and its end to handle_query_finished.
    queryFinished = false;
    restartQueryMachine(queryMachine, new DerivedStateMachine(this), this, &Olvic_MainWindow::handleSmGetRequest, this,
        &Olvic_MainWindow::handle_query_finished, nullptr, plugin->device());
}

void Olvic_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    plugin->queueAsciiGet(dev_name, bytes);
}

void Olvic_MainWindow::handle_query_finished()
{
    queryFinished = true;
    ui->plugin_frame->setEnabled(true);
    // Needed here because handle_device_changed skips the locks while the query runs.
    applyLockStates();
}

void Olvic_MainWindow::on_refresh_pushButton_clicked()
{
    // handle_query_finished enables the frame again. LOAD and DEFAULTS replies and the delayed
    // re-query come through here too.
    ui->plugin_frame->setEnabled(false);
    startQueryStateMachine();
}

void Olvic_MainWindow::sched_query_refresh()
{
    on_refresh_pushButton_clicked();
}

void Olvic_MainWindow::queryAudioLevels()
{
    levelPoll->query();
}

// Answers to query steps and to set commands both come here. EDID, HDMIAUDOUT, LOCKP and level
// replies take effect at once, while QUERY and MIX replies are stored as valid records that
// update_gui shows on the plug-in's updateGuiData signal.
void Olvic_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    Q_UNUSED(dev_name)
    // A reply the request engine sets aside is no step's answer (QueryStep); asked before the
    // handling below sends anything.
    const bool answers = QueryStep::answers(plugin, bytes);
    const QString text = ReplyText::line(bytes);
    const ReplyForm form = replyForm(text);
    switch (form) {
    case ReplyForm::Query:
        readQueryKeys(text, dataModel);
        break;
    case ReplyForm::Edid: {
        int value = 0;
        if (readEdid(text, &value)) {
            // With signals on, the slot would send the value back. Device value 9 is found at
            // position 3; a value that is not in the list gives -1 and leaves nothing selected.
            const QSignalBlocker block(ui->edid_management_comboBox);
            const ChangedFlagKeeper keep(plugin);
            ui->edid_management_comboBox->setCurrentIndex(
                ui->edid_management_comboBox->findData(value, Qt::UserRole, Qt::MatchExactly));
        }
        break;
    }
    case ReplyForm::HdmiAudioOut: {
        bool mirrored = false;
        if (readHdmiAudioOut(text, &mirrored)) {
            {
                const ChangedFlagKeeper keep(plugin);
                setChecked(ui->hdmi_aud_out_checkBox, mirrored);
            }
            updateRoutingView();
        }
        break;
    }
    case ReplyForm::MixHdmi:
    case ReplyForm::MixAnalog:
    case ReplyForm::MixDante1:
    case ReplyForm::MixDante2: {
        int gains[busInputs];
        if (readBusGains(text, gains)) {
            // MixDante1 is bus 3, so its gains go to records 10 to 14.
            const int first = (busOfForm(form) - 1) * busInputs;
            for (int k = 0; k < busInputs; ++k)
                *dataModel.mixParams[first + k] = ParamValue { true, gains[k] };
        }
        break;
    }
    case ReplyForm::ParamLock: {
        bool locked = false;
        if (readParamLock(text, &locked) && plugin->device())
            plugin->device()->setParamLock(locked);
        break;
    }
    case ReplyForm::AudioLevel:
        for (const Level &l : readLevels(text)) {
            if (l.tx)
                setTxSignalLed(l.index, l.level);
            else
                setRxSignalLed(l.index, l.level);
        }
        break;
    // After a load or a return to defaults the shown values may be out of date, so the whole
    // sequence is run again.
    case ReplyForm::Reload:
        on_refresh_pushButton_clicked();
        break;
    case ReplyForm::Unknown:
        break;
    }
    // Moves on only for a form that belongs to the sequence and a reply that QueryStep accepts. A
    // refused step also moves on, so the sequence does not stop at it.
    if (advancesQuery(form) && answers && queryMachine)
        emit queryMachine->nextState();
}

// ---- showing device values ----

void Olvic_MainWindow::showVolume(const ParamValue &mute, const ParamValue &volume, QCheckBox *box,
    QSlider *slider, QLineEdit *field)
{
    if (mute.valid)
        setChecked(box, mute.value != 0);
    // Signals are blocked, so faderMoved does not run: no volume is sent back, and the dB text
    // must be set here. The text is read from the slider because setValue clamps to the slider's
    // range.
    if (volume.valid) {
        const QSignalBlocker block(slider);
        slider->setEnabled(false);
        slider->setValue(volume.value);
        field->setText(QStringLiteral("%1 dB").arg(slider->value()));
        slider->setEnabled(true);
    }
}

void Olvic_MainWindow::update_gui()
{
    DataModel &m = dataModel;
    // Clears the mark as it reads it, so each reported value is shown once and a later call does
    // not overwrite what the user has changed since.
    const auto take = [](ParamValue &p) {
        const bool was = p.valid;
        p.valid = false;
        return was;
    };
    if (take(m.identify))
        ui->identify_checkBox->setChecked(m.identify.value != 0);
    if (take(m.hdmiInSignal))
        ui->hdmi_in_signal_vmled->setState(m.hdmiInSignal.value != 0);
    if (take(m.hdmiOutSignal))
        ui->hdmi_out_signal_vmled->setState(m.hdmiOutSignal.value != 0);
    if (take(m.hdcp)) {
        setChecked(ui->hdcp_checkBox, m.hdcp.value != 0);
        ui->hdmi_in_signal_vmled->setColor(ui->hdcp_checkBox->isChecked() ? hdcpOnColour : hdcpOffColour);
    }
    if (take(m.hpd))
        setChecked(ui->hpd_checkBox, m.hpd.value != 0);
    if (take(m.hdmiAudioOut)) {
        setChecked(ui->hdmi_aud_out_checkBox, m.hdmiAudioOut.value != 0);
        updateRoutingView();
    }
    ParamValue *pads[] = { &m.analogIn1Pad, &m.analogIn2Pad };
    QVector<QRadioButton *> *padButtons[] = { &analogIn1PadButtons, &analogIn2PadButtons };
    for (int i = 0; i < 2; ++i) {
        if (!take(*pads[i]))
            continue;
        // ON was stored as 0 by Conv::Pad, so 0 means Pro.
        const bool pro = pads[i]->value == 0;
        const QSignalBlocker block(padButtons[i]->at(0));
        padButtons[i]->at(0)->setChecked(pro);
        padButtons[i]->at(1)->setChecked(!pro);
    }
    // These arrays and the joined lists below share one order: HDMI L and R, analog 1 and 2, Dante
    // 1 to 4. Entry 5 is Dante output 2 in each of them.
    ParamValue *mutes[] = { &m.hdmiOutLMute, &m.hdmiOutRMute, &m.analogOut1Mute, &m.analogOut2Mute,
        &m.danteOut1Mute, &m.danteOut2Mute, &m.danteOut3Mute, &m.danteOut4Mute };
    ParamValue *volumes[] = { &m.hdmiOutLVolume, &m.hdmiOutRVolume, &m.analogOut1Volume, &m.analogOut2Volume,
        &m.danteOut1Volume, &m.danteOut2Volume, &m.danteOut3Volume, &m.danteOut4Volume };
    const QVector<QCheckBox *> boxes = hdmiOutMuteBoxes + analogOutMuteBoxes + danteOutMuteBoxes;
    const QVector<QSlider *> sliders = hdmiOutVolSliders + analogOutVolSliders + danteOutVolSliders;
    QLineEdit *fields[] = { ui->hdmi_out_l_db_lineEdit, ui->hdmi_out_r_db_lineEdit, ui->analog_out_1_db_lineEdit,
        ui->analog_out_2_db_lineEdit, ui->dante_out_1_db_lineEdit, ui->dante_out_2_db_lineEdit,
        ui->dante_out_3_db_lineEdit, ui->dante_out_4_db_lineEdit };
    for (int i = 0; i < 8; ++i) {
        // Copied before the marks are cleared, because showVolume itself tests valid.
        const ParamValue mute = *mutes[i];
        const ParamValue volume = *volumes[i];
        mutes[i]->valid = volumes[i]->valid = false;
        showVolume(mute, volume, boxes[i], sliders[i], fields[i]);
    }
    if (take(m.danteOutMonoMix12))
        setChecked(ui->dante_out_mono_mix_12_checkBox, m.danteOutMonoMix12.value != 0);
    if (take(m.danteOutMonoMix34))
        setChecked(ui->dante_out_mono_mix_34_checkBox, m.danteOutMonoMix34.value != 0);
    if (take(m.advancedRouting)) {
        setChecked(ui->adv_routing_checkBox, m.advancedRouting.value != 0);
        const ChangedFlagKeeper keep(plugin);
        updateRoutingView();
    }
    for (int i = 0; i < knobs; ++i)
        update_mix_gui(i);
    if (take(m.danteTx12Delay)) {
        // Without the block, valueChanged would send the delay back as a DLY command.
        const QSignalBlocker block(ui->dante_tx_12_delay_spinBox);
        ui->dante_tx_12_delay_spinBox->setValue(m.danteTx12Delay.value);
    }
    if (take(m.danteTx12Bypass))
        setChecked(ui->dante_tx_12_bypass_checkBox, m.danteTx12Bypass.value != 0);
}

// index counts from 0, so knob 12 is index 11. Blocking the knob's signals keeps a value from the
// device from acting like a turn by the user.
void Olvic_MainWindow::update_mix_gui(int index)
{
    if (index < 0 || index >= knobs || !dataModel.mixParams[index]->valid)
        return;
    ParamValue *p = dataModel.mixParams[index];
    p->valid = false;
    const QSignalBlocker block(mixKnobs[index]);
    mixKnobs[index]->setGain(p->value);
}

// Advanced routing shows page 1 and hides the channel status on tab 3; otherwise page 0 is shown
// with the status. The five HDMI bus knobs, entries 0 to 4, are disabled while hdmi_aud_out is
// checked. It queues no command itself, so display paths can call it too.
void Olvic_MainWindow::updateRoutingView()
{
    if (ui->adv_routing_checkBox->isChecked()) {
        ui->stackedWidget->setCurrentIndex(1);
        ui->dante_ch_status_groupBox->setVisible(ui->tabWidget->currentIndex() != 3);
    } else {
        ui->stackedWidget->setCurrentIndex(0);
        ui->dante_ch_status_groupBox->show();
    }
    const bool mirrored = ui->hdmi_aud_out_checkBox->isChecked();
    for (int k = 0; k < busInputs; ++k)
        mixKnobs[k]->setEnabled(!mirrored);
}

// bus must be 1 to 4, as nothing checks it here. Bus 3 reads knob entries 10 to 14.
void Olvic_MainWindow::busGains(int bus, double gains[busInputs]) const
{
    for (int k = 0; k < busInputs; ++k)
        gains[k] = mixKnobs[(bus - 1) * busInputs + k]->Gain();
}

// Works back from the knobs to the combo boxes: each shows the entry whose gains its bus holds, or
// index 0 when none fits. With advanced routing on they are left as they are.
void Olvic_MainWindow::updateSourceCombos()
{
    if (ui->adv_routing_checkBox->isChecked())
        return;
    const struct
    {
        QComboBox *box;
        Selector selector;
    } rows[] = { { ui->hdmi_out_source_comboBox, Selector::HdmiOut },
        { ui->analog_out_12_source_comboBox, Selector::AnalogOut12 },
        { ui->dante_tx_12_source_comboBox, Selector::DanteTx12 } };
    for (const auto &row : rows) {
        double gains[busInputs];
        busGains(busOfSelector(row.selector), gains);
        // Otherwise the new index would run selectSource, which sets the knobs and sends a MIX
        // command.
        const QSignalBlocker block(row.box);
        row.box->setCurrentIndex(selectorIndex(row.selector, gains));
    }
}

void Olvic_MainWindow::on_tabWidget_currentChanged(int index)
{
    Q_UNUSED(index)
    if (ui->tabWidget->currentIndex() == 3) {
        // Without advanced routing, tab 3 gets its combo boxes refreshed from the knobs, under a
        // keeper so that opening the tab does not count as a change.
        if (ui->adv_routing_checkBox->isChecked()) {
            ui->dante_ch_status_groupBox->hide();
            return;
        }
        {
            const ChangedFlagKeeper keep(plugin);
            updateSourceCombos();
        }
    }
    ui->dante_ch_status_groupBox->show();
}

void Olvic_MainWindow::setTxSignalLed(int index, quint8 level)
{
    if (index >= 0 && index < txSignalLeds.size())
        showLevel(txSignalLeds[index], level);
}

void Olvic_MainWindow::setRxSignalLed(int index, quint8 level)
{
    if (index >= 0 && index < rxSignalLeds.size())
        showLevel(rxSignalLeds[index], level);
}

// Red for no signal (0), green for signal (1), dark for anything else or with the meters off.
void Olvic_MainWindow::showLevel(VmLED *led, quint8 level)
{
    if (!ui->meters_enable_pushButton->isChecked() || level > 1) {
        led->setState(false);
        return;
    }
    led->setColor(level == 0 ? QColor("red") : QColor("green"));
    led->setState(true);
}

// ---- command senders ----

void Olvic_MainWindow::sendAnalogInPad(int input)
{
    // The senders take numbers from 1 and read the widget's present state, so a caller that
    // changes a setting must update the widget first. A number out of range sends nothing.
    if (input == 1)
        send(analogInPad(1, ui->analog_in_1_consumer_radioButton->isChecked()));
    else if (input == 2)
        send(analogInPad(2, ui->analog_in_2_consumer_radioButton->isChecked()));
}

void Olvic_MainWindow::sendAnalogOutMute(int output)
{
    if (output >= 1 && output <= 2)
        send(analogOutMute(output, analogOutMuteBoxes[output - 1]->isChecked()));
}

void Olvic_MainWindow::sendAnalogOutVolume(int output)
{
    if (output >= 1 && output <= 2)
        send(analogOutVolume(output, analogOutVolSliders[output - 1]->value()));
}

void Olvic_MainWindow::sendHdmiOutMute(int channel)
{
    if (channel >= 1 && channel <= 2)
        send(hdmiOutMute(channel, hdmiOutMuteBoxes[channel - 1]->isChecked()));
}

void Olvic_MainWindow::sendHdmiOutVolume(int channel)
{
    if (channel >= 1 && channel <= 2)
        send(hdmiOutVolume(channel, hdmiOutVolSliders[channel - 1]->value()));
}

void Olvic_MainWindow::sendDanteOutMute(int output)
{
    if (output >= 1 && output <= 4)
        send(danteOutMute(output, danteOutMuteBoxes[output - 1]->isChecked()));
}

void Olvic_MainWindow::sendDanteOutVolume(int output)
{
    if (output >= 1 && output <= 4)
        send(danteOutVolume(output, danteOutVolSliders[output - 1]->value()));
}

void Olvic_MainWindow::sendDanteOutMonoMix(int pair)
{
    if (pair >= 1 && pair <= 2)
        send(danteOutMonoMix(pair, danteOutMonoMixBoxes[pair - 1]->isChecked()));
}

// A knob number stands for its whole bus: knob 7 gives bus 2 and sends entries 5 to 9.
void Olvic_MainWindow::sendMixBus(int knob)
{
    const int bus = busOfKnob(knob);
    if (!bus)
        return;
    double gains[busInputs];
    busGains(bus, gains);
    send(mixCommand(bus, gains));
}

// ---- control slots ----

void Olvic_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void Olvic_MainWindow::on_lockp_checkBox_clicked(bool)
{
    // Sent with changed set to false; LOCKP is not among the preset keys either.
    send(switchCommand("LOCKP", ui->lockp_checkBox->isChecked()), false);
    applyLockStates();
}

void Olvic_MainWindow::on_meters_enable_pushButton_clicked(bool checked)
{
    if (checked) {
        queryAudioLevels();
        return;
    }
    // A level reply still on its way lights nothing, because showLevel checks the button.
    for (VmLED *led : txSignalLeds + rxSignalLeds)
        led->setState(false);
}

void Olvic_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, ui->identify_checkBox);
}

void Olvic_MainWindow::on_adv_routing_checkBox_clicked(bool)
{
    // updateSourceCombos does nothing when the box has just been checked; when it has just been
    // cleared, it matches the combo boxes to the knobs.
    updateRoutingView();
    updateSourceCombos();
    send(switchCommand("ADVR", ui->adv_routing_checkBox->isChecked()));
    applyLockStates();
}

void Olvic_MainWindow::on_dante_tx_12_bypass_checkBox_clicked(bool)
{
    send(switchCommand("DBYPS", ui->dante_tx_12_bypass_checkBox->isChecked()));
    applyLockStates();
}

void Olvic_MainWindow::on_dante_tx_12_delay_spinBox_valueChanged(int)
{
    // Each change of the value is sent at once, with no timer as for the faders. applyPresetValue
    // relies on this slot to send a loaded delay.
    send(valueCommand("DLY", ui->dante_tx_12_delay_spinBox->value()));
    applyLockStates();
}

void Olvic_MainWindow::on_edid_management_comboBox_currentIndexChanged(int)
{
    // The entry's data goes out, not its position: entry 3 sends "EDID 9". With nothing selected
    // the data is invalid and nothing is sent.
    const QVariant data = ui->edid_management_comboBox->currentData(Qt::UserRole);
    if (data.isValid())
        send(valueCommand("EDID", data.toInt()));
}

// The frame is disabled at once, not when the timer fires. Each call starts its own timer, so an
// HDCP and an HPD change together cause two queries.
void Olvic_MainWindow::scheduleRequery()
{
    ui->plugin_frame->setEnabled(false);
    // Precise: a coarse timer of this length may fire a quarter second early.
    QTimer::singleShot(requeryMs, Qt::PreciseTimer, this, &Olvic_MainWindow::sched_query_refresh);
}

void Olvic_MainWindow::on_hdcp_checkBox_clicked(bool)
{
    send(switchCommand("HDCP", ui->hdcp_checkBox->isChecked()));
    scheduleRequery();
}

void Olvic_MainWindow::on_hpd_checkBox_clicked(bool)
{
    send(switchCommand("HPD", ui->hpd_checkBox->isChecked()));
    scheduleRequery();
}

void Olvic_MainWindow::on_hdmi_aud_out_checkBox_clicked(bool)
{
    // Takes the words ORG and ANA, not 1 and 0; readHdmiAudioOut reads any word but ANA as
    // checked.
    send(ui->hdmi_aud_out_checkBox->isChecked() ? QByteArrayLiteral("HDMIAUDOUT ORG\r")
                                                : QByteArrayLiteral("HDMIAUDOUT ANA\r"));
    updateRoutingView();
}

// Both buttons of a pair call the same sender, which looks at the Consumer button to choose the
// value.
void Olvic_MainWindow::on_analog_in_1_pro_radioButton_clicked(bool) { sendAnalogInPad(1); }
void Olvic_MainWindow::on_analog_in_1_consumer_radioButton_clicked(bool) { sendAnalogInPad(1); }
void Olvic_MainWindow::on_analog_in_2_pro_radioButton_clicked(bool) { sendAnalogInPad(2); }
void Olvic_MainWindow::on_analog_in_2_consumer_radioButton_clicked(bool) { sendAnalogInPad(2); }
void Olvic_MainWindow::on_hdmi_out_l_mute_checkBox_clicked(bool) { sendHdmiOutMute(1); }
void Olvic_MainWindow::on_hdmi_out_r_mute_checkBox_clicked(bool) { sendHdmiOutMute(2); }
void Olvic_MainWindow::on_analog_out_1_mute_checkBox_clicked(bool) { sendAnalogOutMute(1); }
void Olvic_MainWindow::on_analog_out_2_mute_checkBox_clicked(bool) { sendAnalogOutMute(2); }
void Olvic_MainWindow::on_dante_out_1_mute_checkBox_clicked(bool) { sendDanteOutMute(1); }
void Olvic_MainWindow::on_dante_out_2_mute_checkBox_clicked(bool) { sendDanteOutMute(2); }
void Olvic_MainWindow::on_dante_out_3_mute_checkBox_clicked(bool) { sendDanteOutMute(3); }
void Olvic_MainWindow::on_dante_out_4_mute_checkBox_clicked(bool) { sendDanteOutMute(4); }
void Olvic_MainWindow::on_dante_out_mono_mix_12_checkBox_clicked(bool) { sendDanteOutMonoMix(1); }
void Olvic_MainWindow::on_dante_out_mono_mix_34_checkBox_clicked(bool) { sendDanteOutMonoMix(2); }

// Faders in the order HDMI L, R, analog 1, 2, Dante 1-4.
QTimer *Olvic_MainWindow::faderTimer(int index) const
{
    QTimer *const timers[] = { hdmiOutLVolTimer, hdmiOutRVolTimer, analogOut1VolTimer, analogOut2VolTimer,
        danteOut1VolTimer, danteOut2VolTimer, danteOut3VolTimer, danteOut4VolTimer };
    return timers[index];
}

// Starting a running timer begins it anew, so a steady drag sends one command, volumeDebounceMs
// after the last movement, while the dB text follows at once. index must be 0 to 7.
void Olvic_MainWindow::faderMoved(int index, int value)
{
    QLineEdit *const fields[] = { ui->hdmi_out_l_db_lineEdit, ui->hdmi_out_r_db_lineEdit,
        ui->analog_out_1_db_lineEdit, ui->analog_out_2_db_lineEdit, ui->dante_out_1_db_lineEdit,
        ui->dante_out_2_db_lineEdit, ui->dante_out_3_db_lineEdit, ui->dante_out_4_db_lineEdit };
    fields[index]->setText(QStringLiteral("%1 dB").arg(value));
    faderTimer(index)->start(volumeDebounceMs);
}

// The first argument is the fader's place in the order of faderTimer; 2 is analog output 1.
void Olvic_MainWindow::on_hdmi_out_l_vol_verticalSlider_valueChanged(int value) { faderMoved(0, value); }
void Olvic_MainWindow::on_hdmi_out_r_vol_verticalSlider_valueChanged(int value) { faderMoved(1, value); }
void Olvic_MainWindow::on_analog_out_1_vol_verticalSlider_valueChanged(int value) { faderMoved(2, value); }
void Olvic_MainWindow::on_analog_out_2_vol_verticalSlider_valueChanged(int value) { faderMoved(3, value); }
void Olvic_MainWindow::on_dante_out_1_vol_verticalSlider_valueChanged(int value) { faderMoved(4, value); }
void Olvic_MainWindow::on_dante_out_2_vol_verticalSlider_valueChanged(int value) { faderMoved(5, value); }
void Olvic_MainWindow::on_dante_out_3_vol_verticalSlider_valueChanged(int value) { faderMoved(6, value); }
void Olvic_MainWindow::on_dante_out_4_vol_verticalSlider_valueChanged(int value) { faderMoved(7, value); }

// The timers repeat, so each handler stops its own, or the volume would be sent again after every
// interval. The sender reads the slider only now and so takes its latest position.
void Olvic_MainWindow::handle_hdmi_out_l_vol_timer_signal()
{
    hdmiOutLVolTimer->stop();
    sendHdmiOutVolume(1);
}

void Olvic_MainWindow::handle_hdmi_out_r_vol_timer_signal()
{
    hdmiOutRVolTimer->stop();
    sendHdmiOutVolume(2);
}

void Olvic_MainWindow::handle_analog_out_1_vol_timer_signal()
{
    analogOut1VolTimer->stop();
    sendAnalogOutVolume(1);
}

void Olvic_MainWindow::handle_analog_out_2_vol_timer_signal()
{
    analogOut2VolTimer->stop();
    sendAnalogOutVolume(2);
}

void Olvic_MainWindow::handle_dante_out_1_vol_timer_signal()
{
    danteOut1VolTimer->stop();
    sendDanteOutVolume(1);
}

void Olvic_MainWindow::handle_dante_out_2_vol_timer_signal()
{
    danteOut2VolTimer->stop();
    sendDanteOutVolume(2);
}

void Olvic_MainWindow::handle_dante_out_3_vol_timer_signal()
{
    danteOut3VolTimer->stop();
    sendDanteOutVolume(3);
}

void Olvic_MainWindow::handle_dante_out_4_vol_timer_signal()
{
    danteOut4VolTimer->stop();
    sendDanteOutVolume(4);
}

// ---- mixer ----

void Olvic_MainWindow::selectSource(Selector selector, int index)
{
    // DanteTx12 index 2 opens input 5 on bus 3: knobs 11 to 14 go to -100, knob 15 goes to 0, and
    // one MIX DANTE1 command carries all five. Index 0 or -1 changes nothing.
    int gains[busInputs];
    if (!selectorGains(selector, index, gains))
        return;
    const int bus = busOfSelector(selector);
    for (int k = 0; k < busInputs; ++k)
        mixKnobs[(bus - 1) * busInputs + k]->setGain(gains[k]);
    sendMixBus((bus - 1) * busInputs + 1);
}

void Olvic_MainWindow::on_hdmi_out_source_comboBox_currentIndexChanged(int index)
{
    selectSource(Selector::HdmiOut, index);
}

void Olvic_MainWindow::on_dante_tx_12_source_comboBox_currentIndexChanged(int index)
{
    selectSource(Selector::DanteTx12, index);
}

void Olvic_MainWindow::on_analog_out_12_source_comboBox_currentIndexChanged(int index)
{
    selectSource(Selector::AnalogOut12, index);
}

void Olvic_MainWindow::on_mix_reset_pushButton_clicked(bool)
{
    // Goes knob by knob, so each bus is sent five times; the fifth command of a bus has all its
    // inputs at -100.
    for (int n = 1; n <= knobs; ++n) {
        mixKnobs[n - 1]->setGain(unrouted);
        sendMixBus(n);
    }
}

// ---- presets ----

bool Olvic_MainWindow::checkSnapshotInfo(const QByteArray &bytes)
{
    return TavroSnapshot::checkDeviceInfo(plugin, bytes, QString::fromLatin1(fileVersion));
}

// Fills out with a preset taken from what the widgets show, not from dataModel.
void Olvic_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer w(&out, TavroSnapshot::deviceInfo(plugin, QString::fromLatin1(fileVersion)));
    const auto flag = [](const QAbstractButton *b) { return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    const auto pad = [](const QRadioButton *pro) { return pro->isChecked() ? QStringLiteral("Pro") : QStringLiteral("Consumer"); };
    const auto num = [](int v) { return QString::number(v); };
    // Must stay in the order of snapshotKeys: these 27 values pair with its first 27 keys. EDID
    // goes in as the list position; with nothing selected that is -1, which presetValue ignores on
    // loading.
    const QStringList values {
        num(ui->edid_management_comboBox->currentIndex()),
        flag(ui->hdcp_checkBox),
        flag(ui->hpd_checkBox),
        pad(ui->analog_in_1_pro_radioButton),
        pad(ui->analog_in_2_pro_radioButton),
        flag(ui->hdmi_out_l_mute_checkBox),
        num(ui->hdmi_out_l_vol_verticalSlider->value()),
        flag(ui->hdmi_out_r_mute_checkBox),
        num(ui->hdmi_out_r_vol_verticalSlider->value()),
        flag(ui->analog_out_1_mute_checkBox),
        num(ui->analog_out_1_vol_verticalSlider->value()),
        flag(ui->analog_out_2_mute_checkBox),
        num(ui->analog_out_2_vol_verticalSlider->value()),
        flag(ui->dante_out_1_mute_checkBox),
        num(ui->dante_out_1_vol_verticalSlider->value()),
        flag(ui->dante_out_2_mute_checkBox),
        num(ui->dante_out_2_vol_verticalSlider->value()),
        flag(ui->dante_out_3_mute_checkBox),
        num(ui->dante_out_3_vol_verticalSlider->value()),
        flag(ui->dante_out_4_mute_checkBox),
        num(ui->dante_out_4_vol_verticalSlider->value()),
        flag(ui->dante_out_mono_mix_12_checkBox),
        flag(ui->dante_out_mono_mix_34_checkBox),
        flag(ui->adv_routing_checkBox),
        num(ui->dante_tx_12_delay_spinBox->value()),
        flag(ui->dante_tx_12_bypass_checkBox),
        flag(ui->hdmi_aud_out_checkBox),
    };
    const QStringList &keys = snapshotKeys();
    for (int i = 0; i < values.size(); ++i)
        w.element(keys.at(i), values.at(i));
    // Knob_1 is key 27, counted from 0. Gains are cut to whole dB because presetValue accepts only
    // whole numbers for a knob.
    for (int n = 0; n < knobs; ++n)
        w.element(keys.at(values.size() + n), num(wholeDb(mixKnobs[n]->Gain())));
    w.finish();
}

// Applies a preset to the window and the device. A refused document applies no element; an
// accepted one is applied in the order readData gives, and the report is told whether data was
// found.
void Olvic_MainWindow::sendSnapshotData(QByteArray bytes)
{
    const TavroSnapshot::LoadReport report(plugin);
    if (!checkSnapshotInfo(bytes)) {
        TavroSnapshot::showRefusal(bytes);
        report.finished(false);
        return;
    }
    bool found = false;
    for (const TavroSnapshot::Element &e : TavroSnapshot::readData(bytes, &found))
        applyPresetValue(e.first, e.second);
    report.finished(found);
}

void Olvic_MainWindow::applyPresetValue(QString key, QString value)
{
    using K = PresetValue::Kind;
    const PresetValue v = presetValue(key, value);
    // -1 for kinds without an index; only the indexed cases below use it.
    const int i = v.index - 1;
    switch (v.kind) {
    case K::Edid: {
        {
            // Blocked here and the slot then called by hand, so the command goes out once, even
            // when this position is already current.
            const QSignalBlocker block(ui->edid_management_comboBox);
            ui->edid_management_comboBox->setCurrentIndex(v.number);
        }
        on_edid_management_comboBox_currentIndexChanged(v.number);
        break;
    }
    // setChecked is silent, so the slot is called to send the command. HDCP and HPD also schedule
    // a re-query, which disables the panel during a load.
    case K::Hdcp:
        setChecked(ui->hdcp_checkBox, v.flag);
        on_hdcp_checkBox_clicked(v.flag);
        break;
    case K::Hpd:
        setChecked(ui->hpd_checkBox, v.flag);
        on_hpd_checkBox_clicked(v.flag);
        break;
    case K::Pad: {
        const QVector<QRadioButton *> &buttons = v.index == 1 ? analogIn1PadButtons : analogIn2PadButtons;
        setChecked(buttons[0], v.flag);
        setChecked(buttons[1], !v.flag);
        sendAnalogInPad(v.index);
        break;
    }
    case K::HdmiOutMute:
        setChecked(hdmiOutMuteBoxes[i], v.flag);
        sendHdmiOutMute(v.index);
        break;
    case K::AnalogOutMute:
        setChecked(analogOutMuteBoxes[i], v.flag);
        sendAnalogOutMute(v.index);
        break;
    case K::DanteOutMute:
        setChecked(danteOutMuteBoxes[i], v.flag);
        sendDanteOutMute(v.index);
        break;
    case K::MonoMix:
        setChecked(danteOutMonoMixBoxes[i], v.flag);
        sendDanteOutMonoMix(v.index);
        break;
    case K::HdmiOutVolume:
        // setValue runs faderMoved, so the volume goes out through the fader's timer. A slider
        // already at this value emits nothing.
        hdmiOutVolSliders[i]->setValue(v.number);
        break;
    case K::AnalogOutVolume:
        analogOutVolSliders[i]->setValue(v.number);
        break;
    case K::DanteOutVolume:
        danteOutVolSliders[i]->setValue(v.number);
        break;
    case K::AdvancedRouting:
        setChecked(ui->adv_routing_checkBox, v.flag);
        on_adv_routing_checkBox_clicked(v.flag);
        break;
    case K::Delay:
        // The valueChanged slot sends the delay; an unchanged value emits nothing.
        ui->dante_tx_12_delay_spinBox->setValue(v.number);
        break;
    case K::Bypass:
        setChecked(ui->dante_tx_12_bypass_checkBox, v.flag);
        on_dante_tx_12_bypass_checkBox_clicked(v.flag);
        break;
    case K::HdmiAudioOut:
        setChecked(ui->hdmi_aud_out_checkBox, v.flag);
        on_hdmi_aud_out_checkBox_clicked(v.flag);
        break;
    case K::Knob:
        mixKnobs[i]->setGain(v.number);
        break;
    case K::Ignored:
        break;
    }
    // An element may have changed the knobs or routing boxes that the view is derived from, so the
    // view is brought up to date after each one.
    updateRoutingView();
    updateSourceCombos();
}
