/*
 * Drives the AES67 settings page: loadDeviceConfig copies the device's config sections into the
 * widgets, and the slots turn user edits into messages queued through the plugin. Devices of
 * format 3 and later take the TX stream as a series of messages, older ones as a single message.
 * Status datagrams refresh the LEDs and, on a change, the TX controls. As filling widgets can fire
 * the slots meant for the user, a load blocks signals or stops the pilot timers afterwards. QoS,
 * name and IP changes are confirmed first and end in reboot_close.
 */
#include "AES67_Page.h"
#include "Aes67AnalogWindow.h"

#include "AES67Device.h"
#include "AES67Stream.h"
#include "Aes67ConfigMessages.h"
#include "Aes67StatusReaders.h"
#include "NetSettings.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "ui_AES67_Page.h"

#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

using namespace Aes67Config;

namespace {

// Quiet time after the last slider movement before the pilot tone is sent, so a drag does not
// queue a message for every step.
constexpr int PilotHoldOffMs = 250;
// Used twice in a row: from the queued change to REBOOT, and from REBOOT to requestClose, so
// closing comes about one second after the change.
constexpr int RebootDelayMs = 500;

int informationBox(const QString &title, const QString &text)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec();
}

bool askYes(const QString &title, const QString &text)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void invalidAddressBox(const QString &text)
{
    informationBox(QStringLiteral("Invalid IP Address"), text);
}

const char *const invalidAddressText = "The IP address entered is invalid.";

// The text up to its first blank as a decimal integer, 0 when it is none.
int leadingInteger(const QString &text)
{
    // "440 Hz" gives 440, but "440Hz" gives 0, because the whole text is then one section that
    // toInt refuses. A leading blank also gives 0, as the first section is empty.
    return text.section(QLatin1Char(' '), 0, 0).toInt();
}

// The order is part of the protocol: the box at index i stands for source code FirstTxSource + i,
// both when the device's map is loaded and when a stream is enabled. Moving an entry changes which
// source its box selects.
QVector<QCheckBox *> txChannelBoxes(Ui_AES67_Page *ui)
{
    return { ui->tx_stream_ch1_checkBox, ui->tx_stream_ch2_checkBox, ui->tx_stream_ch3_checkBox,
        ui->tx_stream_ch4_checkBox, ui->tx_stream_pilot_checkBox, ui->tx_stream_mix12_checkBox,
        ui->tx_stream_mix34_checkBox, ui->tx_stream_mix_all_checkBox };
}

} // namespace

AES67_Page::AES67_Page(QWidget *holder, TavroPlugin *plugin, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_AES67_Page)
    , plugin(plugin)
    , holder(holder)
{
    ui->setupUi(this);
    for (VmLED *led : { ui->tx_stream_vmled, ui->ptp_clock_status_vmled }) {
        led->setDiameter(3.0);
        led->setColor(QColor(0, 255, 0));
        led->setState(false);
    }
    ui->meter_enable_checkBox->hide();
    ui->gateway_label->hide();
    ui->ip_gateway_lineEdit->hide();
    ui->ptp_domain_label->hide();
    ui->ptp_clock_domain_spinBox->hide();
    // Apply stays off until the table reports a change through handleRxStreamsChanged. The address
    // fields wait for setNetworkConfig to report a static setup or for the user to tick the static
    // box.
    ui->rx_stream_apply_pushButton->setEnabled(false);
    ui->ip_address_lineEdit->setEnabled(false);
    ui->ip_netmask_lineEdit->setEnabled(false);
    ui->ip_gateway_lineEdit->setEnabled(false);
    ui->apply_ip_pushButton->setEnabled(false);
    // Replaces the bright green given in the loop above; the named colour is the darker 0, 128, 0.
    ui->ptp_clock_status_vmled->setColor(QColor("green"));

    AesRxConfigWidget *table = ui->aes_rx_tableWidget;
    // The bound comes before the narrowing cast: a count of 300 becomes 255 here, where the cast
    // alone would wrap it to 44.
    table->setRxChannelCount(quint8(qBound(0, factoryRxChannelCount(), 255)));
    table->setPage(this);
    table->setAcceptDrops(true);
    table->setDragDropMode(QAbstractItemView::DropOnly);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->show();
    // clicked comes from the user's mouse and not from setCheckState, so setRxChannelMute can
    // update a row without sending a mute request back.
    connect(table, &QTableWidget::clicked, this, &AES67_Page::handleRowClick);
    connect(table, &AesRxConfigWidget::rxStreamsChanged, this, &AES67_Page::handleRxStreamsChanged);

    // Neither timer is made single-shot, so each handler must stop its own; otherwise the tone
    // message would be repeated every 250 ms.
    pilotToneFreqTimer = new QTimer(this);
    pilotToneVolTimer = new QTimer(this);
    for (QTimer *t : { pilotToneFreqTimer, pilotToneVolTimer })
        t->stop();
    connect(pilotToneFreqTimer, &QTimer::timeout, this,
        &AES67_Page::handle_pilot_tone_freq_timer_signal);
    connect(
        pilotToneVolTimer, &QTimer::timeout, this, &AES67_Page::handle_pilot_tone_vol_timer_signal);
}

AES67_Page::~AES67_Page()
{
    delete ui;
}

// Looked up anew on each call instead of being cached. The callers test for null, and a non-null
// result also proves that plugin is set, which queue relies on.
AES67Device *AES67_Page::device() const
{
    return plugin ? asAes67Device(plugin->device()) : nullptr;
}

// Gives 0 without a plugin or factory, so the loops over RX channels do nothing.
int AES67_Page::factoryRxChannelCount() const
{
    return plugin && plugin->factory() ? plugin->factory()->aes67RxChannelCount() : 0;
}

int AES67_Page::factoryTxChannelCount() const
{
    return plugin && plugin->factory() ? plugin->factory()->aes67TxChannelCount() : 0;
}

// Dereferences plugin without a test; callers get here only after device() has returned a device.
void AES67_Page::queue(const QByteArray &message)
{
    plugin->queueAES67Set(plugin->deviceName(), message);
}

void AES67_Page::updateFromDevice(QString devName)
{
    AES67Device *dev = device();
    if (dev && dev->name() == devName)
        loadDeviceConfig();
}

// Refills the page from the device's config sections. Widgets whose slots would ask a question or
// send something are handled under a signal blocker or have their timer stopped. Without a device
// the page stays as it is, and the holder is enabled only at the end of a full load.
void AES67_Page::loadDeviceConfig()
{
    AES67Device *dev = device();
    if (!dev)
        return;
    // On these formats the enable slot takes its channel map from txChannelMap, not from the check
    // boxes.
    if (dev->format() < 3)
        ui->tx_channel_widget->hide();
    emit plugin->AES67StreamsChanged();

    const QVector<AESDevStreamConfig> tx = configSection2(*dev);
    // Without a TX record the fields keep their text. The name is remembered so that a later
    // rename can withdraw the stream known under the old one.
    if (!tx.isEmpty()) {
        ui->tx_stream_name_lineEdit->setText(tx.first().name);
        ui->tx_stream_addr_lineEdit->setText(ipv4Text(tx.first().address));
        ui->tx_stream_port_lineEdit->setText(QString::number(tx.first().port));
        lastTxStreamName = tx.first().name;
    }
    const QVector<QCheckBox *> channelBoxes = txChannelBoxes(ui);
    for (QCheckBox *b : channelBoxes)
        b->setChecked(false);
    const QVector<QVector<qint8>> maps = dev->configSection4().channelMaps();
    if (!maps.isEmpty()) {
        for (const qint8 code : maps.first()) {
            // Reverses the FirstTxSource + i coding of enableTxStream. Going through quint8 reads
            // a stored -100 as 156, so high codes do not turn negative; codes that match no box
            // are skipped.
            const int i = int(quint8(code)) - FirstTxSource;
            if (i >= 0 && i < channelBoxes.size())
                channelBoxes.at(i)->setChecked(true);
        }
    }

    const AESDevConfigSection_0 b0 = dev->configSection0();
    ui->ptp_priority_1_lineEdit->setText(QString::number(b0.ptpPriority1()));
    ui->ptp_priority_2_lineEdit->setText(QString::number(b0.ptpPriority2()));
    {
        // Without the blocker, a changed index would run the QoS slot, which asks the user to
        // confirm a reboot.
        const QSignalBlocker block(ui->qos_mode_comboBox);
        // Only the pair 34 for audio and 46 for clock shows as QosAes67; any other pair falls back
        // to QosDante.
        ui->qos_mode_comboBox->setCurrentIndex(
            b0.audioDscp() == 34 && b0.clockDscp() == 46 ? QosAes67 : QosDante);
    }

    AesRxConfigWidget *table = ui->aes_rx_tableWidget;
    const QVector<AESDevStreamConfig> rx = dev->configSection3().streams();
    // Bounded by the table's own lists as well as by the factory count, because the at() calls
    // below need an existing row.
    for (int i = 0; i < factoryRxChannelCount() && i < table->rxStreams.size(); ++i) {
        // The first value picks the stream record, the second the channel within it. A first value
        // past the last record means the row has no stream, and it is blanked below.
        const QPair<quint8, quint8> src = rxChannelSource(*dev, quint8(i));
        if (src.first < rx.size()) {
            const AESDevStreamConfig &r = rx.at(src.first);
            table->rxStreamNameEdits.at(i)->setText(r.name);
            // Shows the start of a long name; setText leaves the cursor at the end.
            table->rxStreamNameEdits.at(i)->setCursorPosition(0);
            QString channel;
            // Channels are stored from 0 and shown from 1: a byte82 of 1 shows "2". A byte82 of
            // 255 holds no channel, so the mapped one is used, and a src.second of 3 shows "4".
            if (!r.name.isEmpty())
                channel = QString::number(r.byte82 == 255 ? src.second + 1 : r.byte82 + 1);
            table->rxStreamChannelEdits.at(i)->setText(channel);
            taDevice *stream = plugin->devices()
                ? plugin->devices()->findByName(r.name, taDevice::DEV_TYPE_AES67_STREAM)
                : nullptr;
            // The cast relies on the lookup above asking only for AES67 streams. A name that is
            // not found stores null, while the address, port and format from the device's record
            // are still kept.
            table->rxStreams[i] = static_cast<AES67Stream *>(stream);
            *table->rxAddresses.at(i) = QHostAddress(r.address);
            *table->rxPorts.at(i) = r.port;
            *table->rxPayloadTypes.at(i) = r.byte74;
            *table->rxBitDepths.at(i) = r.byte75;
            *table->rxStreamChannelCounts.at(i) = r.byte80;
        } else {
            table->rxStreamNameEdits.at(i)->clear();
            table->rxStreamChannelEdits.at(i)->clear();
            table->rxStreams[i] = nullptr;
            *table->rxAddresses.at(i) = QHostAddress();
            *table->rxPorts.at(i) = 0;
            *table->rxPayloadTypes.at(i) = 0;
            *table->rxBitDepths.at(i) = 0;
            *table->rxStreamChannelCounts.at(i) = 0;
        }
    }

    ui->ptp_clock_role_lineEdit->clear();
    {
        const QSignalBlocker block(ui->ptp_clock_domain_spinBox);
        ui->ptp_clock_domain_spinBox->setValue(b0.ptpDomain());
    }
    ui->device_name_lineEdit->setText(dev->name());

    // The sliders' own slots may start the timers; stopping them afterwards sends nothing.
    ui->tone_freq_horizontalSlider->setValue(b0.toneSetting() & 0x7FFF);
    // Written here as well as in the slider's slot, because valueChanged is not emitted when the
    // value stays the same. Reading it back from the slider shows the value after clamping to its
    // range.
    ui->pilot_tone_freq_lineEdit->setText(
        QStringLiteral("%1 Hz").arg(ui->tone_freq_horizontalSlider->value()));
    pilotToneFreqTimer->stop();
    ui->tone_vol_horizontalSlider->setValue(b0.toneLevel());
    ui->pilot_tone_vol_lineEdit->setText(
        QStringLiteral("%1 dB").arg(ui->tone_vol_horizontalSlider->value()));
    pilotToneVolTimer->stop();
    {
        const QSignalBlocker block(ui->tone_disable_checkBox);
        ui->tone_disable_checkBox->setChecked(b0.toneSetting() & 0x8000);
    }
    emit metersEnabled(b0.meterSetting() != 0);
    if (holder)
        holder->setEnabled(true);
}

// Takes only datagrams of this plugin's device whose first byte is 0x80. Nothing else in the
// datagram is read: the states shown come from the device object.
void AES67_Page::handleAes67Status(QString devName, QByteArray datagram)
{
    AES67Device *dev = device();
    if (!dev || devName != plugin->deviceName() || datagram.isEmpty()
        || quint8(datagram.at(0)) != 0x80)
        return;
    VmLED *txLed = ui->tx_stream_vmled;
    const bool wasOn = txLed->state();
    Aes67Analog::showStreamStatus(txLed, txStreamStatus(*dev, 0));
    // Acts only when the LED changes; otherwise each status would undo a tick the user has just
    // made. setChecked does not emit clicked, so following the device's state sends nothing back
    // to it.
    if (txLed->state() != wasOn) {
        ui->tx_stream_enable_checkBox->setChecked(txLed->state());
        setTxControlsDisabled(txLed->state());
    }
    AesRxConfigWidget *table = ui->aes_rx_tableWidget;
    for (int i = 0; i < factoryRxChannelCount() && i < table->rxStatusLeds.size(); ++i)
        Aes67Analog::showStreamStatus(table->rxStatusLeds.at(i), dev->streamStatus(i));
    // Lit for PtpLocked alone; every other clock state leaves it dark.
    ui->ptp_clock_status_vmled->setState(ptpClockStatus(*dev) == PtpLocked);
    ui->ptp_clock_role_lineEdit->setText(ptpRoleName(ptpClockRole(*dev)));
}

void AES67_Page::setDeviceName(QString name)
{
    ui->device_name_lineEdit->setText(name);
}

// Keeps the three values in either mode: ticking the static box later restores them, and the AUTO
// command also carries the stored address and netmask. Any mode other than the exact text "STATIC"
// blanks and disables the fields.
void AES67_Page::setNetworkConfig(QString mode, QString addr, QString mask, QString gw)
{
    address = addr;
    netmask = mask;
    gateway = gw;
    const QSignalBlocker block(ui->ip_apply_static_checkBox);
    const bool isStatic = mode == QLatin1String("STATIC");
    ui->ip_apply_static_checkBox->setChecked(isStatic);
    QLineEdit *const fields[]
        = { ui->ip_address_lineEdit, ui->ip_netmask_lineEdit, ui->ip_gateway_lineEdit };
    const QString values[] = { address, netmask, gateway };
    for (int i = 0; i < 3; ++i) {
        fields[i]->setEnabled(isStatic);
        fields[i]->setText(isStatic ? values[i] : QString());
    }
}

// Channels count from 1 and rows from 0, so channel 1 is row 0. A row without an item is ignored.
void AES67_Page::setRxChannelMute(int channel, bool muted)
{
    if (QTableWidgetItem *item = ui->aes_rx_tableWidget->item(channel - 1, 0))
        item->setCheckState(muted ? Qt::Checked : Qt::Unchecked);
}

// Steps the stored serial back by one, 7 to 6 for instance, so the last recorded value no longer
// stands. Used after the single RX message, not on the format 3 path.
void AES67_Page::markConfigOutOfDate()
{
    if (AES67Device *dev = device())
        dev->setLastAppliedSerial(dev->lastAppliedSerial() - 1);
}

void AES67_Page::handlePluginRefreshButtonClicked(bool)
{
    // The list type is spelled out because buttons and line edits are mixed, and a plain braced
    // list could not deduce a common type.
    for (QWidget *w :
        std::initializer_list<QWidget *> { ui->rx_stream_apply_pushButton, ui->ip_address_lineEdit,
            ui->ip_netmask_lineEdit, ui->ip_gateway_lineEdit, ui->apply_ip_pushButton })
        w->setEnabled(false);
}

void AES67_Page::on_meter_enable_checkBox_clicked(bool checked)
{
    AES67Device *dev = device();
    if (!dev)
        return;
    // The meter address and port are sent back as the device reported them, so only the on/off
    // state changes.
    const AESDevConfigSection_0 b0 = dev->configSection0();
    queue(meteringMessage(b0.meterAddress(), b0.meterPort(), checked));
    if (dev->format() == 3)
        queue(meteringSwitchMessage(checked));
}

void AES67_Page::on_rx_stream_apply_pushButton_clicked(bool)
{
    AES67Device *dev = device();
    if (!dev)
        return;
    AesRxConfigWidget *table = ui->aes_rx_tableWidget;
    QVector<RxEntry> entries;
    for (int i = 0; i < factoryRxChannelCount() && i < table->rxStreams.size(); ++i) {
        RxEntry e;
        e.name = table->rxStreamNameEdits.at(i)->text();
        // A blanked row holds a null QHostAddress, which converts to 0, so an unused channel still
        // takes its place in the list with address 0.
        e.address = table->rxAddresses.at(i)->toIPv4Address();
        e.payloadType = *table->rxPayloadTypes.at(i);
        e.bitDepth = *table->rxBitDepths.at(i);
        e.channelCount = *table->rxStreamChannelCounts.at(i);
        // The number as shown, counted from 1. A blank field gives 0, which no shown channel uses.
        e.channelText = table->rxStreamChannelEdits.at(i)->text().toInt();
        entries.append(e);
    }
    // Format 3 gets two messages per channel, a channel message and then its address, so four
    // channels queue eight. Other formats get all channels in one message.
    if (dev->format() == 3) {
        for (int i = 0; i < entries.size(); ++i) {
            queue(rxChannelMessage(quint8(i), entries.at(i)));
            queue(rxAddressMessage(entries.at(i).address));
        }
    } else {
        queue(rxStreamsMessage(entries));
        markConfigOutOfDate();
    }
    ui->rx_stream_apply_pushButton->setEnabled(false);
}

// Clears the rows without queueing anything; the device is told only when Apply is clicked.
void AES67_Page::on_rx_stream_clear_all_pushButton_clicked(bool)
{
    for (int i = 0; i < factoryRxChannelCount(); ++i)
        ui->aes_rx_tableWidget->clearRow(i);
}

// The part of the TX controls that the older single-message path locks while sending;
// enableTxControls adds the port and the channel boxes for format 3 and later.
void AES67_Page::enableTxNameAndAddress(bool enabled)
{
    ui->tx_stream_name_lineEdit->setEnabled(enabled);
    ui->tx_stream_addr_lineEdit->setEnabled(enabled);
}

void AES67_Page::enableTxControls(bool enabled)
{
    enableTxNameAndAddress(enabled);
    ui->tx_stream_port_lineEdit->setEnabled(enabled);
    for (QCheckBox *b : txChannelBoxes(ui))
        b->setEnabled(enabled);
}

void AES67_Page::setTxControlsDisabled(bool disabled)
{
    enableTxControls(!disabled);
}

// Sets the tick, not the enabled state, of the box, with signals blocked so that putting it back
// does not look like a new change.
void AES67_Page::setDisabledBox(bool checked)
{
    const QSignalBlocker block(ui->tx_stream_enable_checkBox);
    ui->tx_stream_enable_checkBox->setChecked(checked);
}

// The port field as message 16 carries it; anything outside 1-65535 is refused.
bool AES67_Page::txPortAccepted(quint16 *port)
{
    const QString text = ui->tx_stream_port_lineEdit->text().trimmed();
    if (isValidPortText(text)) {
        *port = quint16(text.toUInt());
        return true;
    }
    // A refused entry is replaced by the device's own port if it has a TX record, the field gets
    // the focus again and *port is left unwritten, so callers must not use it after false.
    informationBox(QStringLiteral("Invalid entry"), QStringLiteral("Invalid port number"));
    AES67Device *dev = device();
    const QVector<AESDevStreamConfig> tx
        = dev ? configSection2(*dev) : QVector<AESDevStreamConfig>();
    if (!tx.isEmpty())
        ui->tx_stream_port_lineEdit->setText(QString::number(tx.first().port));
    ui->tx_stream_port_lineEdit->setFocus();
    return false;
}

// A click switches the TX stream on or off. Format 3 and later go to enableTxStream; older devices
// get one message with name, address and channel map, where switching off means sending the
// disabled map.
void AES67_Page::on_tx_stream_enable_checkBox_clicked(bool checked)
{
    AES67Device *dev = device();
    if (!dev)
        return;
    if (dev->format() >= 3) {
        enableTxStream(dev, ui->tx_stream_enable_checkBox->isChecked());
        return;
    }
    // Checked when switching off too, since that message also carries the address.
    if (!check_tx_stream_config()) {
        // Nothing was sent: the box shows what the device still does.
        setDisabledBox(!checked);
        return;
    }
    const QString name = ui->tx_stream_name_lineEdit->text();
    const quint32 addr = ipv4OrZero(ui->tx_stream_addr_lineEdit->text());
    if (checked) {
        const QByteArray map = txChannelMap(factoryTxChannelCount());
        if (map.isEmpty()) {
            // No channel map for this channel count: nothing is sent, so the box is unticked.
            setDisabledBox(false);
            return;
        }
        enableTxNameAndAddress(false);
        queue(txStreamMessage(name, addr, map));
    } else {
        enableTxNameAndAddress(true);
        queue(txStreamMessage(name, addr, disabledTxChannelMap()));
    }
    // Reached only once a message has been queued; the early returns leave the remembered name
    // alone.
    withdrawPreviousTxStream();
}

// After a rename from "A" to "B", marks the stream "A" as withdrawn if the device list still has
// it. The remembered name moves on to "B" even when "A" is not found, so the next rename compares
// with "B".
void AES67_Page::withdrawPreviousTxStream()
{
    const QString name = ui->tx_stream_name_lineEdit->text();
    if (name == lastTxStreamName)
        return;
    taDevice *old = plugin->devices()
        ? plugin->devices()->findByName(lastTxStreamName, taDevice::DEV_TYPE_AES67_STREAM)
        : nullptr;
    if (old)
        static_cast<AES67Stream *>(old)->setWithdrawn(true);
    lastTxStreamName = name;
}

// Switching off unlocks the controls and sends one message. Switching on queues the address, then
// the channel series, and the enable message last, so the settings go ahead of the start.
void AES67_Page::enableTxStream(AES67Device *dev, bool on)
{
    const quint32 addr = ipv4OrZero(ui->tx_stream_addr_lineEdit->text());
    if (!on) {
        enableTxControls(true);
        queue(txEnableMessage(addr, false));
        return;
    }
    // Messages 18 and 16 copy the device's TX record; without one nothing can be set up.
    const QVector<AESDevStreamConfig> tx = configSection2(*dev);
    quint16 port = 0;
    // The record is tested first: without one, the port is not looked at and no port message
    // appears. tx.first() below depends on this test.
    if (tx.isEmpty() || !txPortAccepted(&port)) {
        setDisabledBox(false);
        return;
    }
    // Carries the address from the device's record, while the series and the enable message carry
    // the one in the field.
    queue(txAddressMessage(tx.first().address));
    // Ticking the first and third boxes gives the codes FirstTxSource and FirstTxSource + 2.
    QVector<quint8> sources;
    const QVector<QCheckBox *> boxes = txChannelBoxes(ui);
    for (int i = 0; i < boxes.size(); ++i) {
        if (boxes.at(i)->isChecked())
            sources.append(quint8(FirstTxSource + i));
    }
    for (const QByteArray &m :
        txChannelSeries(ui->tx_stream_name_lineEdit->text(), addr, port, tx.first(), sources))
        queue(m);
    enableTxControls(false);
    queue(txEnableMessage(addr, true));
}

// Puts back the address from the device's TX record, or address 0 as text if there is none, and
// returns the focus for another try.
void AES67_Page::resetTxAddress()
{
    AES67Device *dev = device();
    const QVector<AESDevStreamConfig> tx
        = dev ? configSection2(*dev) : QVector<AESDevStreamConfig>();
    {
        const QSignalBlocker block(ui->tx_stream_addr_lineEdit);
        ui->tx_stream_addr_lineEdit->setText(ipv4Text(tx.isEmpty() ? 0 : tx.first().address));
    }
    ui->tx_stream_addr_lineEdit->setFocus();
}

// Tests the address in three steps: the 239 prefix, the full IPv4 form, then a clash with known
// streams. Each failure shows a message, resets the field and returns false, so callers need only
// stop.
bool AES67_Page::check_tx_stream_config()
{
    const QString text = ui->tx_stream_addr_lineEdit->text();
    // Looks at the first part alone: 224 is refused, while "239.abc" passes and is left to
    // parseIpv4.
    if (text.split(QLatin1Char('.')).first().toInt() != 239) {
        invalidAddressBox(QStringLiteral(
            "The IP address entered must be a multicast addrss in the form 239.x.x.x"));
        resetTxAddress();
        return false;
    }
    quint32 entered = 0;
    if (!parseIpv4(text, &entered)) {
        invalidAddressBox(QString::fromLatin1(invalidAddressText));
        resetTxAddress();
        return false;
    }
    taDevices *list = plugin->devices();
    const QString name = ui->tx_stream_name_lineEdit->text();
    const QVector<taDevice *> all = list ? list->devices() : QVector<taDevice *>();
    for (taDevice *d : all) {
        // A stream under the same name is taken as the one being edited, so its address is no
        // clash.
        if (d->devType() != taDevice::DEV_TYPE_AES67_STREAM || d->name() == name)
            continue;
        const QStringList c = static_cast<AES67Stream *>(d)->sdp().value('c');
        // An SDP connection line reads like "IN IP4 239.x.x.x/32". The third word is the address,
        // and the part from the slash on is cut off below; streams without a readable address are
        // skipped.
        const QStringList words = c.isEmpty() ? QStringList() : c.first().split(QLatin1Char(' '));
        quint32 used = 0;
        if (words.size() < 3 || !parseIpv4(words.at(2).section(QLatin1Char('/'), 0, 0), &used))
            continue;
        // The same address counts as taken only when another device sends the stream, so this
        // device may reuse its own.
        if (used == entered && d->address() != plugin->deviceAddress()) {
            invalidAddressBox(
                QStringLiteral("The IP address entered is already in use by another stream."));
            resetTxAddress();
            return false;
        }
    }
    return true;
}

void AES67_Page::on_tone_freq_horizontalSlider_valueChanged(int value)
{
    ui->pilot_tone_freq_lineEdit->setText(QStringLiteral("%1 Hz").arg(value));
    // Starting a running timer restarts it: changes at 0, 100 and 200 ms lead to one message at
    // about 450 ms, while the text follows each step at once.
    pilotToneFreqTimer->start(PilotHoldOffMs);
}

void AES67_Page::on_tone_vol_horizontalSlider_valueChanged(int value)
{
    ui->pilot_tone_vol_lineEdit->setText(QStringLiteral("%1 dB").arg(value));
    pilotToneVolTimer->start(PilotHoldOffMs);
}

void AES67_Page::handle_pilot_tone_freq_timer_signal()
{
    pilotToneFreqTimer->stop();
    sendPilotTone();
}

void AES67_Page::handle_pilot_tone_vol_timer_signal()
{
    pilotToneVolTimer->stop();
    sendPilotTone();
}

void AES67_Page::on_tone_disable_checkBox_clicked(bool)
{
    sendPilotTone();
}

// Reads frequency, tick and level from the widgets at the moment of sending, so whichever control
// triggered it, the message carries all three current values.
void AES67_Page::sendPilotTone()
{
    AES67Device *dev = device();
    if (!dev)
        return;
    // The tick is passed on unchanged, matching loadDeviceConfig, which ticks the box when bit
    // 0x8000 is set.
    const bool on = ui->tone_disable_checkBox->isChecked();
    queue(pilotToneMessage(
        ui->tone_freq_horizontalSlider->value(), on, ui->tone_vol_horizontalSlider->value()));
    if (dev->format() == 3)
        queue(pilotSwitchMessage(on));
}

void AES67_Page::on_pilot_tone_freq_lineEdit_editingFinished()
{
    // Sends through the slider: its valueChanged slot rewrites the text with the unit and starts
    // the timer. If the slider already has this value, no signal comes and nothing is sent.
    ui->tone_freq_horizontalSlider->setValue(leadingInteger(ui->pilot_tone_freq_lineEdit->text()));
}

void AES67_Page::on_pilot_tone_vol_lineEdit_editingFinished()
{
    ui->tone_vol_horizontalSlider->setValue(leadingInteger(ui->pilot_tone_vol_lineEdit->text()));
}

// Runs after the box has already changed, so a refusal has to put the old choice back.
void AES67_Page::on_qos_mode_comboBox_currentIndexChanged(int index)
{
    AES67Device *dev = device();
    if (!dev)
        return;
    if (!askYes(QStringLiteral("Configuration Warning"),
            QStringLiteral("Changing the QoS mode will result in the plugin closing\nand the "
                           "device rebooting.\nDo you wish to continue?"))) {
        const QSignalBlocker block(ui->qos_mode_comboBox);
        // With two modes the previous index is simply the other one. The blocker keeps this step
        // from asking the question again.
        ui->qos_mode_comboBox->setCurrentIndex(index == 0 ? 1 : 0);
        return;
    }
    const AESDevConfigSection_0 b0 = dev->configSection0();
    // The message holds PTP settings next to the QoS index, so the current ones are read from the
    // device and sent back unchanged.
    queue(qosMessage(b0.ptpSetting(), b0.ptpDomain(), b0.ptpPriority1(), b0.ptpPriority2(), index));
    QTimer::singleShot(RebootDelayMs, this, &AES67_Page::reboot_close);
}

// textEdited comes from typing and not from setText, so loading a name does not touch the status
// line. A leading '-' empties the whole field at once.
void AES67_Page::on_device_name_lineEdit_textEdited(QString text)
{
    if (text.startsWith(QLatin1Char('-'))) {
        emit plugin->updatePluginStatus(QStringLiteral("Device names cannot start with '-'"), true);
        const QSignalBlocker block(ui->device_name_lineEdit);
        ui->device_name_lineEdit->clear();
    } else if (plugin->settingsChanged() || plugin->unappliedChanges()) {
        emit plugin->updatePluginStatus(
            QStringLiteral("Device connected - Settings have changed"), true);
    } else {
        emit plugin->updatePluginStatus(QStringLiteral("Device connected..."), false);
    }
}

void AES67_Page::on_device_name_lineEdit_editingFinished()
{
    AES67Device *dev = device();
    if (!dev)
        return;
    const QString text = ui->device_name_lineEdit->text();
    // editingFinished also comes when the field merely loses focus, so an unchanged name must end
    // here without a question.
    if (text == dev->name())
        return;
    if (text.isEmpty()) {
        emit requestRefresh();
        return;
    }
    if (!isValidDeviceName(text)) {
        informationBox(QStringLiteral("Invalid device name"),
            QStringLiteral("Device names can only be the characters\nA-Z, a-z, 0-9, and the "
                           "character '-'"));
        emit requestRefresh();
        return;
    }
    // Holds until the function ends: the dialog, disabling the holder and the final setFocus can
    // each take the focus from the field, which would emit editingFinished again and repeat the
    // question.
    const QSignalBlocker block(ui->device_name_lineEdit);
    if (askYes(QStringLiteral("Configuration Warning"),
            QStringLiteral("Changing the device name will result in the plugin closing\nand the "
                           "device rebooting.\nDo you wish to continue?"))) {
        if (holder)
            holder->setEnabled(false);
        queue(deviceNameMessage(text));
        QTimer::singleShot(RebootDelayMs, this, &AES67_Page::reboot_close);
    } else {
        emit requestRefresh();
    }
    ui->ip_address_lineEdit->setFocus();
}

// Ticking brings back the values last given to setNetworkConfig, not text typed since; unticking
// blanks the fields.
void AES67_Page::on_ip_apply_static_checkBox_clicked(bool checked)
{
    QLineEdit *const fields[]
        = { ui->ip_address_lineEdit, ui->ip_netmask_lineEdit, ui->ip_gateway_lineEdit };
    const QString values[] = { address, netmask, gateway };
    for (int i = 0; i < 3; ++i) {
        fields[i]->setEnabled(checked);
        fields[i]->setText(checked ? values[i] : QString());
    }
    // Automatic setup needs no field values and can be applied at once; a static one needs a valid
    // address and netmask.
    ui->apply_ip_pushButton->setEnabled(!checked || staticSettingsValid());
}

// A static setting goes out only with a usable address and a contiguous netmask.
bool AES67_Page::staticSettingsValid()
{
    quint32 a = 0;
    quint32 m = 0;
    return parseIpv4(ui->ip_address_lineEdit->text(), &a) && a != 0
        && parseIpv4(ui->ip_netmask_lineEdit->text(), &m) && isNetmask(m);
}

// The cast is unchecked, so only a QLineEdit may be passed. A netmask must satisfy isNetmask, an
// address must merely be non-zero.
void AES67_Page::checkIpField(QWidget *widget)
{
    auto *field = static_cast<QLineEdit *>(widget);
    quint32 a = 0;
    const bool netmaskField = field == ui->ip_netmask_lineEdit;
    const bool ok = parseIpv4(field->text(), &a) && (netmaskField ? isNetmask(a) : a != 0);
    if (!ok) {
        invalidAddressBox(QString::fromLatin1(invalidAddressText));
        {
            const QSignalBlocker block(field);
            field->setText(QStringLiteral("0.0.0.0"));
        }
        field->setFocus();
        ui->apply_ip_pushButton->setEnabled(false);
        return;
    }
    // One good field is not enough: the button needs address and netmask to be valid together.
    ui->apply_ip_pushButton->setEnabled(staticSettingsValid());
}

void AES67_Page::on_ip_address_lineEdit_editingFinished()
{
    checkIpField(ui->ip_address_lineEdit);
}

void AES67_Page::on_ip_netmask_lineEdit_editingFinished()
{
    checkIpField(ui->ip_netmask_lineEdit);
}

// The gateway text itself is not checked, as it is not sent; this only brings the button's state
// up to date.
void AES67_Page::on_ip_gateway_lineEdit_editingFinished()
{
    ui->apply_ip_pushButton->setEnabled(
        !ui->ip_apply_static_checkBox->isChecked() || staticSettingsValid());
}

void AES67_Page::on_apply_ip_pushButton_clicked(bool)
{
    AES67Device *dev = device();
    if (!dev)
        return;
    const bool isStatic = ui->ip_apply_static_checkBox->isChecked();
    if (isStatic && !staticSettingsValid()) {
        invalidAddressBox(QString::fromLatin1(invalidAddressText));
        ui->apply_ip_pushButton->setEnabled(false);
        return;
    }
    // Unapplied changes count by themselves, but changed settings count only if the factory offers
    // presets.
    const bool unsaved = plugin->unappliedChanges()
        || (plugin->factory() && plugin->factory()->presetCount() != 0
            && plugin->settingsChanged());
    if (unsaved) {
        // The answers are reversed here: Yes, the default, cancels so the user can save first, and
        // No goes on without a second question. In the branch below, Yes goes on.
        if (askYes(QStringLiteral("Unsaved Changes Warning"),
                QStringLiteral("There are changes which have not been saved to the device as "
                               "defaults...\nContinuing with this action can result in closing "
                               "and rebooting\nthe device.  Do you wish to cancel so that the "
                               "settings can be saved first?")))
            return;
    } else if (!askYes(QStringLiteral("Configuration Warning"),
                   QStringLiteral("Changing the IP address will result in the plugin closing\nand "
                                  "the device rebooting.\nDo you wish to continue?"))) {
        emit requestRefresh();
        return;
    }
    // The third word is the address again in both forms: the gateway field stays hidden and
    // unsent, so the command never goes out with an empty word.
    const QString command = isStatic
        ? QStringLiteral("NETCFG STATIC %1 %2 %3\r")
              .arg(ui->ip_address_lineEdit->text(), ui->ip_netmask_lineEdit->text(),
                  ui->ip_address_lineEdit->text())
        : QStringLiteral("NETCFG AUTO %1 %2 %3\r").arg(address, netmask, address);
    // Queued before the timer starts, so the new setting goes ahead of the REBOOT command that
    // follows 500 ms later.
    plugin->queueAsciiSet(plugin->deviceName(), command.toLatin1(), false);
    QTimer::singleShot(RebootDelayMs, this, &AES67_Page::reboot_close);
    ui->apply_ip_pushButton->setEnabled(false);
}

// Only column 0 holds the mute box. Qt toggles the check state before it emits clicked, so the
// state read here is the new one; row 0 is reported as channel 1, and a missing item as not muted.
void AES67_Page::handleRowClick(QModelIndex index)
{
    if (index.column() != 0)
        return;
    QTableWidgetItem *item = ui->aes_rx_tableWidget->item(index.row(), 0);
    emit muteRxChan(index.row() + 1, item && item->checkState() == Qt::Checked);
}

void AES67_Page::handleRxStreamsChanged()
{
    ui->rx_stream_apply_pushButton->setEnabled(true);
}

// Second stage of the QoS, name and address changes, entered by timer after their message was
// queued. Closing waits another 500 ms so that REBOOT can leave the queue first.
void AES67_Page::reboot_close()
{
    plugin->queueAsciiSet(plugin->deviceName(), QByteArrayLiteral("REBOOT\r"), false);
    QTimer::singleShot(RebootDelayMs, this, &AES67_Page::requestClose);
}

// Editing these TX fields sends nothing by itself. Switching the stream on reads them all on
// format 3 and later, and of these only the address on older formats.
void AES67_Page::on_tx_stream_addr_lineEdit_editingFinished() { }
void AES67_Page::on_tx_stream_port_lineEdit_editingFinished() { }
void AES67_Page::on_tx_stream_ch1_checkBox_clicked() { }
void AES67_Page::on_tx_stream_ch2_checkBox_clicked() { }
void AES67_Page::on_tx_stream_ch3_checkBox_clicked() { }
void AES67_Page::on_tx_stream_ch4_checkBox_clicked() { }
void AES67_Page::on_tx_stream_pilot_checkBox_clicked() { }
void AES67_Page::on_tx_stream_mix12_checkBox_clicked() { }
void AES67_Page::on_tx_stream_mix34_checkBox_clicked() { }
void AES67_Page::on_tx_stream_mix_all_checkBox_clicked() { }
