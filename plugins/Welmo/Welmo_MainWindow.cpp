/*
 * Drives a 32-channel attenuator from the GUI thread while an AcmSocketThread carries the
 * messages. Widget changes become set requests on queue 0, and a full round of queries goes out on
 * queue 1. Connected(true) starts syncFill, the answers land in handleResponse, and SyncQueueEmpty
 * leads through reSync to the next round. The connected flag gates the set requests, and answers
 * are shown with widget signals blocked so that they do not go back out as requests. Meter bytes
 * take their own path, from handleMetering through one signal per channel to the faders.
 */
#include "Welmo_MainWindow.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include "AcmSocketThread.h"
#include "DanteDevice.h"
#include "DanteDeviceRoute.h"
#include "PluginSnapshot.h"
#include "MasterAttenDialog.h"
#include "TavroPlugin.h"
#include "VmDspGain.h"
#include "ui_Welmo_MainWindow.h"

namespace {

// Channels count from 1 to 32 in messages and widget names but from 0 to 31 in the lists, hence
// the n - 1 in the lookups.
constexpr int channelCount = 32;
constexpr int resyncDelayMs = 5000;
constexpr double faderStep = 0.375;
// Added to a muted channel's level, not put in its place: a level of -10 dB is shown as -70 dB.
constexpr double mutedOffsetDb = -60.0;

using MeterSignal = void (Welmo_MainWindow::*)(double);
// Position i holds the signal for channel i + 1. The constructor, the destructor and
// emitMeterLevel all index by this order, so an entry out of place would feed another channel's
// meter.
const MeterSignal meterSignals[channelCount] = {&Welmo_MainWindow::meter1Change,
    &Welmo_MainWindow::meter2Change, &Welmo_MainWindow::meter3Change,
    &Welmo_MainWindow::meter4Change, &Welmo_MainWindow::meter5Change,
    &Welmo_MainWindow::meter6Change, &Welmo_MainWindow::meter7Change,
    &Welmo_MainWindow::meter8Change, &Welmo_MainWindow::meter9Change,
    &Welmo_MainWindow::meter10Change, &Welmo_MainWindow::meter11Change,
    &Welmo_MainWindow::meter12Change, &Welmo_MainWindow::meter13Change,
    &Welmo_MainWindow::meter14Change, &Welmo_MainWindow::meter15Change,
    &Welmo_MainWindow::meter16Change, &Welmo_MainWindow::meter17Change,
    &Welmo_MainWindow::meter18Change, &Welmo_MainWindow::meter19Change,
    &Welmo_MainWindow::meter20Change, &Welmo_MainWindow::meter21Change,
    &Welmo_MainWindow::meter22Change, &Welmo_MainWindow::meter23Change,
    &Welmo_MainWindow::meter24Change, &Welmo_MainWindow::meter25Change,
    &Welmo_MainWindow::meter26Change, &Welmo_MainWindow::meter27Change,
    &Welmo_MainWindow::meter28Change, &Welmo_MainWindow::meter29Change,
    &Welmo_MainWindow::meter30Change, &Welmo_MainWindow::meter31Change,
    &Welmo_MainWindow::meter32Change};

} // namespace

TcpSendControl::TcpSendControl(Welmo_MainWindow *window, int index)
    : QWidget(window)
    , m_held(new Req_Data)
    , m_window(window)
    , m_index(index)
    , m_timer(new QTimer(this))
{
    // Being a child widget without a place in any layout, it would otherwise appear over the
    // window's top left corner.
    hide();
}

TcpSendControl::~TcpSendControl()
{
    delete m_held;
}

// Takes ownership of the record and frees the one held before. Clearing sent makes sendPacket pass
// it on at once, so a record that is replaced later has already gone out.
void TcpSendControl::hold(Req_Data *record)
{
    delete m_held;
    m_held = record;
    m_held->sent = 0;
    sendPacket();
}

void TcpSendControl::sendPacket()
{
    if (m_held->sent)
        return;
    m_held->sent = 1;
    // The thread frees whatever it is given once it is written or dropped, while m_held stays
    // owned here, so a clone is handed over.
    emit m_window->acm_append_request(m_held->clone(), 0);
}

Welmo_MainWindow::Welmo_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_Welmo_MainWindow)
    , plugin(qobject_cast<TavroPlugin *>(parent))
{
    // AcmSocketThread lives in its own thread, so acm_append_request arrives there as a queued
    // call, and that needs the pointer type registered by name.
    qRegisterMetaType<Req_Data *>("Req_Data*");
    ui->setupUi(this);

    ui->identify_checkBox->hide();
    ui->post_meter_button_radioButton->setChecked(true);
    ui->apply_port_confg_pushButton->setEnabled(false);
    for (int n = 1; n <= channelCount; ++n) {
        // The first field has no number in its name: n = 1 looks up "lineEdit", n = 2
        // "lineEdit_2". The form has to hold every name looked up here, because the lists are used
        // by index without a null check.
        routeFields << findChild<QLineEdit *>(
            n == 1 ? QStringLiteral("lineEdit") : QStringLiteral("lineEdit_%1").arg(n));
        faders << findChild<VmDspGain *>(QStringLiteral("vmdspgain_%1").arg(n));
    }
    for (int i = 0; i < channelCount; ++i) {
        faders[i]->spinBox->setSingleStep(faderStep);
        // The host's style sheet pads buttons 10 px a side, more than the narrow fader's
        // MUTE button can give and still show its text.
        faders[i]->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 1px; }"));
        connect(this, meterSignals[i], faders[i], &VmDspGain::postDbValue1, Qt::QueuedConnection);
    }
    ui->master_atten_doubleSpinBox->installEventFilter(this);
    ui->master_atten_doubleSpinBox->setReadOnly(true);
    dialog = new MasterAttenDialog(this);
    // The spin box is read-only, so a user's change comes in through the popup: newAtten sets the
    // value, valueChanged fires, and its slot sends the request.
    connect(dialog, &MasterAttenDialog::newAtten, ui->master_atten_doubleSpinBox,
        &QDoubleSpinBox::setValue);
    dialog->hide();

    if (plugin) {
        // Queued, so the handler runs from the event loop and not inside the plugin's emit.
        connect(plugin, SIGNAL(deviceChanged()), this, SLOT(handle_device_changed()),
            Qt::QueuedConnection);
        connect(plugin, SIGNAL(updateGuiData()), this, SLOT(update_gui()), Qt::QueuedConnection);
        connect(plugin, SIGNAL(updatePluginStatus(QString, bool)), this,
            SLOT(updatePluginStatus(QString, bool)));
        connect(plugin, &TavroPlugin::pluginRequestClose, this, [this] { closeRequested = true; });
        // The host closes the window for another device or the program's end, not only the
        // close button.
        metering.endOnClose(this, plugin);
    }

    masterControl = new TcpSendControl(this, 0);
    for (int i = 0; i < channelCount; ++i)
        channelControls << new TcpSendControl(this, i);

    // Starting before the connects loses no signal: the thread idles in state 0 until Connect
    // hands it a host. It has no parent, so the destructor has to delete it.
    thread = new AcmSocketThread;
    thread->start(QThread::InheritPriority);
    connect(this, &Welmo_MainWindow::acm_connect, thread, &AcmSocketThread::Connect);
    connect(this, &Welmo_MainWindow::acm_disconnect, thread, &AcmSocketThread::DisConnect);
    connect(thread, &AcmSocketThread::Connected, this, &Welmo_MainWindow::Connected);
    connect(this, &Welmo_MainWindow::acm_append_request, thread, &AcmSocketThread::AppendReq);
    connect(thread, &AcmSocketThread::HandleResponse, this, &Welmo_MainWindow::handleResponse);
    connect(thread, &AcmSocketThread::socketError, this, &Welmo_MainWindow::socketError);

    // Stays disabled until reSync reports the first round of queries as finished, so nothing can
    // be set from values the device has not confirmed yet.
    ui->plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

Welmo_MainWindow::~Welmo_MainWindow()
{
    for (int i = 0; i < channelCount; ++i)
        disconnect(this, meterSignals[i], faders[i], &VmDspGain::postDbValue1);
    qDeleteAll(channelControls);
    channelControls.clear();
    // Closing an open connection emits Connected(false), whose slot would ask for a new
    // connection, so the links are cut first. Requests already posted to the thread still run
    // ahead of closeDown, which writes the waiting set requests before it closes.
    disconnect(thread, nullptr, this, nullptr);
    disconnect(this, nullptr, thread, nullptr);
    // The connection is closed on the thread, then its loop ends; a wait the thread is in
    // for a device that does not answer ends at once, so the close does not freeze the window.
    thread->shutDown();
    delete thread;
    delete ui;
}

// Read afresh for each attempt, so a reconnect goes to the plugin's present device. Without a
// plugin or device the string is empty.
QString Welmo_MainWindow::deviceAddress() const
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    return dev ? dev->address().toString() : QString();
}

// Runs on each device change and again on each resize, so everything in here has to bear
// repeating. Without a device it returns early and leaves connectOnFirstChange set for a later
// call.
void Welmo_MainWindow::handle_device_changed()
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    if (!dev)
        return;
    ui->dev_model->setText(dev->model());
    ui->dev_name->setText(plugin->deviceName());
    ui->dev_ip->setText(dev->address().toString());
    ui->dev_mac->setText(dev->macAddress());
    PanelKit::updateLockIndicators(
        {ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox}, dev);
    metering.subscribe(plugin);

    if (DanteDevice *dante = PanelKit::danteRecord(dev)) {
        const QVector<DanteDeviceRoute *> routes = dante->rxChannelRoutes();
        // The fields are filled only when the device has exactly 32 receive channels. A shorter
        // route list or a null route leaves the fields concerned with their earlier text.
        if (dante->rxChannelNames().size() == channelCount) {
            for (int i = 0; i < channelCount && i < routes.size(); ++i) {
                const DanteDeviceRoute *route = routes[i];
                if (!route)
                    continue;
                PanelKit::setElidedLineEditText(routeFields[i], PanelKit::subscriptionText(route));
            }
        }
    }

    // Only the first call that finds a device asks for the connection here; later attempts come
    // from Connected and socketError.
    if (connectOnFirstChange) {
        connectOnFirstChange = false;
        if (!connected)
            emit acm_connect(deviceAddress());
    }
}

void Welmo_MainWindow::Connected(bool isConnected)
{
    if (isConnected) {
        // A repeated report must not queue a second round of queries.
        if (connected)
            return;
        connected = true;
        syncFill();
        return;
    }
    connected = false;
    ui->plugin_frame->setEnabled(false);
    // The thread is back in state 0 before it emits Connected(false), and Connect accepts a
    // request only in that state, so asking again right away works.
    emit acm_connect(deviceAddress());
}

// Queues one round of 67 queries: master attenuation and mute, 32 channel attenuations, 32 channel
// mutes, and the ports. A set request made meanwhile drops those still unwritten; the cycle goes
// on all the same, because SyncQueueEmpty follows once the awaited replies are in or given up.
void Welmo_MainWindow::syncFill()
{
    const auto query = [this](Req_Data *r) { emit acm_append_request(r, 1); };
    query(acmRequest<Acm_Master_Atten>(0, [](Acm_Master_Atten &) {}));
    query(acmRequest<Acm_Master_Mute>(0, [](Acm_Master_Mute &) {}));
    for (quint8 n = 1; n <= channelCount; ++n)
        query(acmRequest<Acm_Channel_Atten>(0, [n](Acm_Channel_Atten &m) { m.setChannel(n); }));
    for (quint8 n = 1; n <= channelCount; ++n)
        query(acmRequest<Acm_Channel_Mute>(0, [n](Acm_Channel_Mute &m) { m.setChannel(n); }));
    query(acmRequest<Acm_Cmd_Ports>(0, [](Acm_Cmd_Ports &) {}));
    // Unique, because a second link would run reSync twice for one signal and so start two timers.
    connect(thread, &AcmSocketThread::SyncQueueEmpty, this, &Welmo_MainWindow::reSync,
        Qt::UniqueConnection);
}

void Welmo_MainWindow::reSync(bool)
{
    ui->plugin_frame->setEnabled(true);
    // Replies to set requests can also bring the awaited count to 0 and raise this signal.
    // Unlinked during the pause, they cannot start extra rounds; syncFill links it again.
    disconnect(thread, &AcmSocketThread::SyncQueueEmpty, this, &Welmo_MainWindow::reSync);
    QTimer::singleShot(resyncDelayMs, this, &Welmo_MainWindow::syncFill);
}

void Welmo_MainWindow::socketError()
{
    // Cleared before anything else, so the widget slots stop sending while the timeout box is up.
    connected = false;
    emit acm_disconnect();
    // A second error while the box is up is answered by that box.
    if (inTimeoutBox || !plugin)
        return;
    inTimeoutBox = true;
    closeRequested = false;
    // The window can be deleted while the plugin's handler runs. After that no member may be
    // touched, not even inTimeoutBox.
    QPointer<Welmo_MainWindow> self(this);
    plugin->handleVelmarAsciiRequestTimeout();
    if (!self)
        return;
    inTimeoutBox = false;
    // Retry starts a new attempt; a running connection also comes back through Connected.
    if (!closeRequested && !connected && !plugin->getNoConnectFlag())
        emit acm_connect(deviceAddress());
}

void Welmo_MainWindow::handleResponse(QByteArray message)
{
    const AcmDecoded m = acmDecode(message);
    // Only answers to queries move the widgets. The thread also withholds replies for 10 s after
    // writing set requests, so an older value does not pull a fader back while it is being moved.
    if (!m.valid || m.answersSet())
        return;
    switch (m.type) {
    case Acm_Master_Atten::msgType: {
        // Without the block, setValue would fire valueChanged, and its slot would send the
        // device's own value back as a set request.
        const QSignalBlocker block(ui->master_atten_doubleSpinBox);
        ui->master_atten_doubleSpinBox->setValue(m.atten);
        break;
    }
    case Acm_Master_Mute::msgType: {
        const QSignalBlocker block(ui->master_mute_pushButton);
        ui->master_mute_pushButton->setChecked(m.mute != 0);
        break;
    }
    case Acm_Channel_Atten::msgType: {
        VmDspGain *f = faders[m.channel - 1];
        // Blocks parametersChanged, which would otherwise lead to sendChannel and send the answer
        // back to the device.
        const QSignalBlocker block(f);
        f->setGain(m.atten);
        break;
    }
    case Acm_Channel_Mute::msgType: {
        VmDspGain *f = faders[m.channel - 1];
        const QSignalBlocker block(f);
        f->setButton1(m.mute != 0);
        break;
    }
    case Acm_Cmd_Ports::msgType:
        setPorts(m.reqPort, m.respPort);
        break;
    }
}

// Writes a field only when the device's value differs from the last one seen, so the repeated
// rounds leave an edit that is not yet applied alone. With 49152 last seen and 50000 typed,
// another answer of 49152 changes nothing.
void Welmo_MainWindow::setPorts(quint32 req, quint32 resp)
{
    if (int(req) != lastReqPort) {
        lastReqPort = int(req);
        ui->req_port_lineEdit->setText(QString::number(req));
    }
    if (int(resp) != lastRespPort) {
        lastRespPort = int(resp);
        ui->resp_port_lineEdit->setText(QString::number(resp));
    }
}

// The slot is not told whether gain or mute changed, so both are read from the fader and sent,
// gain first.
void Welmo_MainWindow::sendChannel(int n)
{
    if (!connected || n < 1 || n > channelCount)
        return;
    VmDspGain *f = faders[n - 1];
    TcpSendControl *control = channelControls[n - 1];
    const quint8 ch = quint8(n);
    const float gain = float(f->Gain());
    control->hold(acmRequest<Acm_Channel_Atten>(AcmMsgHeader::setRequestFlag,
        [&](Acm_Channel_Atten &m) {
            m.setChannel(ch);
            m.setAtten(gain);
        }));
    const quint8 mute = f->Button1() ? 1 : 0;
    // Replaces the gain record held a moment ago, which loses nothing: its clone was passed on
    // inside the first hold.
    control->hold(acmRequest<Acm_Channel_Mute>(AcmMsgHeader::setRequestFlag,
        [&](Acm_Channel_Mute &m) {
            m.setChannel(ch);
            m.setMute(mute);
        }));
}

// setupUi connects these slots by name, so the number must match the widget's. WELMO_STRIP_SLOT(7)
// defines on_vmdspgain_7_parametersChanged, which calls sendChannel(7) and so reads faders[6].
#define WELMO_STRIP_SLOT(n)                                                                        \
    void Welmo_MainWindow::on_vmdspgain_##n##_parametersChanged() { sendChannel(n); }
WELMO_STRIP_SLOT(1)
WELMO_STRIP_SLOT(2)
WELMO_STRIP_SLOT(3)
WELMO_STRIP_SLOT(4)
WELMO_STRIP_SLOT(5)
WELMO_STRIP_SLOT(6)
WELMO_STRIP_SLOT(7)
WELMO_STRIP_SLOT(8)
WELMO_STRIP_SLOT(9)
WELMO_STRIP_SLOT(10)
WELMO_STRIP_SLOT(11)
WELMO_STRIP_SLOT(12)
WELMO_STRIP_SLOT(13)
WELMO_STRIP_SLOT(14)
WELMO_STRIP_SLOT(15)
WELMO_STRIP_SLOT(16)
WELMO_STRIP_SLOT(17)
WELMO_STRIP_SLOT(18)
WELMO_STRIP_SLOT(19)
WELMO_STRIP_SLOT(20)
WELMO_STRIP_SLOT(21)
WELMO_STRIP_SLOT(22)
WELMO_STRIP_SLOT(23)
WELMO_STRIP_SLOT(24)
WELMO_STRIP_SLOT(25)
WELMO_STRIP_SLOT(26)
WELMO_STRIP_SLOT(27)
WELMO_STRIP_SLOT(28)
WELMO_STRIP_SLOT(29)
WELMO_STRIP_SLOT(30)
WELMO_STRIP_SLOT(31)
WELMO_STRIP_SLOT(32)
#undef WELMO_STRIP_SLOT

void Welmo_MainWindow::on_master_atten_doubleSpinBox_valueChanged(double value)
{
    // A change made while unconnected is not kept for later; the next round of queries shows the
    // device's value again.
    if (!connected)
        return;
    const float v = float(value);
    masterControl->hold(acmRequest<Acm_Master_Atten>(AcmMsgHeader::setRequestFlag,
        [v](Acm_Master_Atten &m) { m.setAtten(v); }));
}

void Welmo_MainWindow::on_master_mute_pushButton_clicked(bool)
{
    if (!connected)
        return;
    const quint8 mute = ui->master_mute_pushButton->isChecked() ? 1 : 0;
    // Goes straight to the queue without a TcpSendControl, so the record itself is handed over and
    // the thread frees it.
    emit acm_append_request(acmRequest<Acm_Master_Mute>(AcmMsgHeader::setRequestFlag,
                                [mute](Acm_Master_Mute &m) { m.setMute(mute); }),
        0);
}

void Welmo_MainWindow::on_apply_port_confg_pushButton_clicked(bool)
{
    if (connected) {
        const quint32 req = ui->req_port_lineEdit->text().toUInt(nullptr, 10);
        const quint32 resp = ui->resp_port_lineEdit->text().toUInt(nullptr, 10);
        // One message carries both ports, so the port that was not edited is sent along with its
        // current text. The last seen ports stay as they are until an answer brings new ones to
        // setPorts.
        emit acm_append_request(acmRequest<Acm_Cmd_Ports>(AcmMsgHeader::setRequestFlag,
                                    [&](Acm_Cmd_Ports &m) {
                                        m.setReqPort(req);
                                        m.setRespPort(resp);
                                    }),
            0);
    }
    updatePluginStatus(QStringLiteral("Device connected..."), false);
    ui->apply_port_confg_pushButton->setEnabled(false);
}

// Accepts 1025 and 65535 but not 1024 or 65536. Empty text or text with letters fails through ok.
bool Welmo_MainWindow::validatePort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok && port >= 1025 && port <= 65535;
}

void Welmo_MainWindow::checkPortField(QLineEdit *field, int *lastPort)
{
    // Opening the box takes the focus from the field, which would emit editingFinished again and
    // bring up a second box.
    const QSignalBlocker block(field);
    const QString text = field->text();
    if (!validatePort(text)) {
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setText(QStringLiteral("Warning:  Invalid port number.\nValid range is between 1025-65535"));
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        QPointer<QLineEdit> f(field);
        box.exec();
        // Puts back the port last reported by the device, not the text from before the edit.
        if (f)
            f->setText(QString::number(*lastPort));
        return;
    }
    if (text.toInt() != *lastPort) {
        updatePluginStatus(
            QStringLiteral("Device connected - Port Settings have changed and need applied"), true);
        ui->apply_port_confg_pushButton->setEnabled(true);
    }
}

void Welmo_MainWindow::on_req_port_lineEdit_editingFinished()
{
    checkPortField(ui->req_port_lineEdit, &lastReqPort);
}

void Welmo_MainWindow::on_resp_port_lineEdit_editingFinished()
{
    checkPortField(ui->resp_port_lineEdit, &lastRespPort);
}

// Sends nothing itself. With the last ports at 0, the next answer rewrites both port fields even
// if the device's ports have not changed, and the end of that round enables the panel again
// through reSync.
void Welmo_MainWindow::on_refresh_pushButton_clicked()
{
    ui->plugin_frame->setEnabled(false);
    lastReqPort = 0;
    lastRespPort = 0;
    updatePluginStatus(QStringLiteral("Device connected..."), false);
    ui->apply_port_confg_pushButton->setEnabled(false);
}

void Welmo_MainWindow::on_close_pushButton_clicked()
{
    if (!plugin)
        return;
    metering.unsubscribe(plugin);
    ui->identify_checkBox->setChecked(false);
    // The wait keeps events running, so queued replies do not pile up behind a frozen window.
    QPointer<TavroPlugin> p(plugin);
    // With this as context the call is dropped if the window goes first; the guarded pointer
    // covers the plugin going first.
    QTimer::singleShot(500, this, [p] {
        if (p)
            emit p->pluginRequestClose();
    });
}

void Welmo_MainWindow::updatePluginStatus(QString msg, bool hightlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, hightlight);
}

void Welmo_MainWindow::on_identify_checkBox_clicked(bool) { }
void Welmo_MainWindow::on_lockp_checkBox_clicked(bool) { }
// Switching between pre and post needs no work here, since emitMeterLevel reads the button for
// each level it passes on.
void Welmo_MainWindow::on_pre_meter_radioButton_clicked(bool) { }
void Welmo_MainWindow::on_post_meter_button_radioButton_clicked(bool) { }
void Welmo_MainWindow::update_gui() { }

// Byte 1 is 0 dB and each further step is half a dB down, so 41 gives -(41 - 1) * 0.5 = -20 dB.
// Byte 0 stands apart at +1 dB, and 254 and 255 give -70 dB.
double Welmo_MainWindow::meterByteToDb(quint8 b)
{
    if (b == 0)
        return 1.0;
    if (b >= 254)
        return -70.0;
    return -(b - 1) * 0.5;
}

// The pre setting passes the level on as measured; the post setting adds the gains that follow. A
// level of -20 dB with the master at -6 and the fader at -3 shows as -29 dB, or as -80 dB when
// either mute is on.
void Welmo_MainWindow::emitMeterLevel(int channel, double level)
{
    if (channel < 1 || channel > channelCount)
        return;
    double offset = 0.0;
    if (ui->post_meter_button_radioButton->isChecked()) {
        VmDspGain *f = faders[channel - 1];
        offset = (f->Button1() || ui->master_mute_pushButton->isChecked())
            ? mutedOffsetDb
            : ui->master_atten_doubleSpinBox->value() + f->Gain();
    }
    const auto signal = meterSignals[channel - 1]; // a local, as in the Tolm's metering
    emit(this->*signal)(level + offset);
}

void Welmo_MainWindow::handleMetering(QString, QVector<quint8>, QVector<quint8> second)
{
    // Only the last argument is used. Entries beyond 32 are ignored, and a shorter vector leaves
    // the remaining meters as they were.
    for (int i = 0; i < second.size() && i < channelCount; ++i)
        emitMeterLevel(i + 1, meterByteToDb(second[i]));
}

void Welmo_MainWindow::storePopupPosition()
{
    // The paint case in eventFilter compares against this same point, so the offset has to be
    // equal in both places or each repaint would look like a move.
    const QPoint p = ui->master_atten_doubleSpinBox->mapToGlobal(QPoint(0, 2));
    popupX = p.x();
    popupY = p.y();
}

void Welmo_MainWindow::toggleMasterAttenDialog()
{
    if (dialog->isHidden()) {
        storePopupPosition();
        dialog->move(popupX, popupY + ui->master_atten_doubleSpinBox->height());
        // The popup keeps its own gain, so it takes over the spin box's value before it is shown.
        dialog->gainWidget()->setGain(ui->master_atten_doubleSpinBox->value());
        dialog->setFocus();
        dialog->show();
    } else {
        dialog->hide();
        ui->plugin_widget->setFocus();
    }
}

bool Welmo_MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->master_atten_doubleSpinBox)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        event->ignore();
        toggleMasterAttenDialog();
        // Swallows the press, so the spin box does not handle it as well.
        return true;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QWheelEvent copy(wheel->position(), wheel->globalPosition(), wheel->pixelDelta(),
            wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
            wheel->inverted(), Qt::MouseEventSynthesizedByApplication);
        // Wheel turns over the spin box go to the popup's fader, even while the popup is hidden,
        // and the change returns through newAtten. sendEvent delivers at once, so a copy on the
        // stack is enough.
        QCoreApplication::sendEvent(dialog->gainWidget(), &copy);
        if (!dialog->isVisible())
            ui->plugin_widget->setFocus();
        return true;
    }
    // A repaint serves as the cue that the spin box may have moved on the screen, and an open
    // popup then follows it. The event still goes on to the base class.
    case QEvent::Paint: {
        const QPoint p = ui->master_atten_doubleSpinBox->mapToGlobal(QPoint(0, 2));
        if (p.x() != popupX || p.y() != popupY) {
            popupX = p.x();
            popupY = p.y();
            if (dialog->isVisible())
                dialog->move(popupX, popupY + ui->master_atten_doubleSpinBox->height());
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Welmo_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Sets the route texts anew at the new size. If a device is already there and
    // connectOnFirstChange is still set, this also makes the first connection.
    handle_device_changed();
}

bool Welmo_MainWindow::checkSnapshotInfo(QByteArray bytes)
{
    return TavroSnapshot::checkDeviceInfo(plugin, bytes);
}

// Fills out for the caller, while sendSnapshotData takes bytes in. Neither is given fader, mute or
// port values; both work from the plugin alone.
void Welmo_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::writeHeaderOnly(plugin, out);
}

void Welmo_MainWindow::sendSnapshotData(QByteArray bytes)
{
    TavroSnapshot::loadHeaderOnly(
        plugin, bytes, [this](const QByteArray &file) { return checkSnapshotInfo(file); });
}
