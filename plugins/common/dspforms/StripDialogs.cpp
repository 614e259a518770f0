/*
 * Runs the strip dialogs for the analog, AES67 and USB channels. Each form's constructor sets up
 * its generated form, adds its strips and ends with onDataChanged, which reads the stored JSON
 * replies through showRows and showFields. Those values, like the resets and the strips' LED
 * states, pass through onChanged to the virtual showChannel, so an index without a strip is
 * dropped in one place. Edits go the other way: a strip's uiChanged reaches onUiChanged, which
 * adds the strip's index and emits the dialog's signal. Refreshes skip disabled strips, so a strip
 * must be enabled before onDataChanged runs.
 */
#include "StripDialogs.h"
#include "ui_AnalogInGainForm.h"
#include "ui_AnalogOutGainForm.h"
#include "ui_NetRxForm.h"
#include "ui_NetTxForm.h"
#include "ui_UsbInForm.h"
#include "ui_UsbOutForm.h"

#include "Overlay.h"
#include "VmLED.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace DspForms {

namespace {

// The translucent red laid over a disabled strip.
const QColor CoverColor(255, 0, 0, 76);

// Analog inputs, AES67 receive, USB playback, AES67 transmit, USB record, analog outputs.
constexpr int AnalogInLevels = 31;
// Each constant is the byte of strip 0, and strip i reads the byte i places on. Four analog inputs
// take bytes 31 to 34, so AES67 receive starts at 35; the second USB playback channel reads 51 + 1
// = 52.
constexpr int NetRxLevels = 35;
constexpr int UsbInLevels = 51;
constexpr int NetTxLevels = 99;
constexpr int UsbOutLevels = 115;
constexpr int AnalogOutLevels = 127;

// A null pointer, a missing "value" and a "value" of another type all give an empty array, so
// callers need no checks of their own.
QJsonArray valueArray(const QJsonObject *stored)
{
    return stored ? stored->value(QLatin1String("value")).toArray() : QJsonArray();
}

QJsonObject valueObject(const QJsonObject *stored)
{
    return stored ? stored->value(QLatin1String("value")).toObject() : QJsonObject();
}

} // namespace

// StripDialog

StripDialog::StripDialog(QWidget *parent)
    : QDialog(parent)
{ }

// The strips go before the filters installed on them. The filters are also children of the dialog;
// deleting them here takes them off its child list, so QObject's destructor does not delete them
// again.
StripDialog::~StripDialog()
{
    m_strips.destroy(this);
    while (!m_overlayFilters.isEmpty())
        delete m_overlayFilters.takeFirst();
}

// Has no effect until the derived constructor has called setHeading.
void StripDialog::setTitle(const QString &text)
{
    if (m_heading)
        m_heading->setText(text);
}

// Counts covered strips only. The index matches the strip's because each form here covers either
// all of its strips or none.
OverlayFactoryFilter *StripDialog::overlayFilter(int index) const
{
    return index >= 0 && index < m_overlayFilters.size() ? m_overlayFilters.at(index) : nullptr;
}

void StripDialog::onSetStripLabel(uchar index, QString text)
{
    m_strips.setLabel(index, text);
}

void StripDialog::onEnableStrip(uchar index, bool enable)
{
    m_strips.setEnabled(index, enable);
}

void StripDialog::onChanged(QPair<int, QPair<int, QVariant>> e)
{
    if (strip(e.first))
        showChannel(e.first, e.second);
}

void StripDialog::onUiChanged(QPair<int, QVariant> e)
{
    // sender() names the strip whose signal is being handled, so this works only as a connected
    // slot, not as a plain call.
    const int i = m_strips.indexOf(sender());
    if (i >= 0)
        emit uiChanged({ i, e });
}

// QDialog's own handler would call reject(), which here leaves the dialog visible, and would then
// ignore the event. Accepting it directly lets the window close and emits the signal once.
void StripDialog::closeEvent(QCloseEvent *event)
{
    emit close();
    event->accept();
}

// Escape arrives here. The base version is not called, so the dialog stays open until the receiver
// of close acts; close is the signal, which hides QWidget::close().
void StripDialog::reject()
{
    emit close();
}

void StripDialog::setHeading(QLabel *heading)
{
    m_heading = heading;
    heading->hide();
}

void StripDialog::addStrip(ChStrip *s, QBoxLayout *layout, bool covered)
{
    // onUiChanged finds a strip by its place in this set, so a strip must be appended here for its
    // edits to be reported.
    m_strips.append(s);
    layout->addWidget(s);
    connect(s, &ChStrip::uiChanged, this, &StripDialog::onUiChanged);
    if (covered) {
        auto *filter = new OverlayFactoryFilter(CoverColor, this);
        m_overlayFilters.append(filter);
        s->installEventFilter(filter);
    }
}

bool StripDialog::stripEnabled(int index) const
{
    ChStrip *s = strip(index);
    return s && s->isEnabled();
}

void StripDialog::showChannel(int channel, const QPair<int, QVariant> &e)
{
    m_strips.show({ channel, e });
}

void StripDialog::feedLevels(const QByteArray &bytes, int first)
{
    m_strips.feedLevels(bytes, first);
}

// The field { 3, "limiter", "threshold", false } reads element["limiter"]["threshold"] as an
// integer and shows it as parameter 3. With a null sub the value is taken straight from
// element[key].
void StripDialog::showFields(int channel, const QJsonObject &element, std::initializer_list<Field> fields)
{
    for (const Field &f : fields) {
        QJsonValue v = element.value(QLatin1String(f.key));
        if (f.sub)
            v = v.toObject().value(QLatin1String(f.sub));
        onChanged({ channel, { f.id, f.isBool ? QVariant(v.toBool()) : QVariant(v.toInt()) } });
    }
}

void StripDialog::showValues(int channel, std::initializer_list<QPair<int, QVariant>> values)
{
    for (const auto &v : values)
        onChanged({ channel, v });
}

void StripDialog::showRows(const QJsonObject *stored, std::initializer_list<Field> fields, int count)
{
    const QJsonArray rows = valueArray(stored);
    // An explicit count may exceed the stored array: rows.at(i) then gives no object and the
    // fields show false or 0. With -1, eight strips and two rows leave strips 2 to 7 as they are.
    const int n = count < 0 ? qMin(rows.size(), stripCount()) : count;
    for (int i = 0; i < n; ++i) {
        if (stripEnabled(i))
            showFields(i, rows.at(i).toObject(), fields);
    }
}

void StripDialog::useChannel(int channel, int mode, std::initializer_list<QPair<int, QVariant>> resets)
{
    if (mode != 0 && mode != 1)
        return;
    // Must come before onDataChanged: showRows skips disabled strips, so the channel just taken
    // into use would otherwise miss its stored values.
    if (ChStrip *s = strip(channel))
        s->setEnabled(mode == 1);
    // Coming into use refreshes the whole dialog, while going out of use resets this one channel.
    if (mode == 1)
        onDataChanged();
    else
        showValues(channel, resets);
}

// AnalogInGainForm

AnalogInGainForm::AnalogInGainForm(uchar count, const QJsonObject *statusData_, const QJsonObject *logicOutData_,
    const QJsonObject *inputsData_, const QJsonObject *dspReply_, QWidget *parent)
    : StripDialog(parent)
    , ui(new Ui::AnalogInGainForm)
    , statusData(statusData_)
    , logicOutData(logicOutData_)
    , inputsData(inputsData_)
    , dspReply(dspReply_)
{
    ui->setupUi(this);
    setHeading(ui->block_label);
    for (int i = 0; i < count; ++i)
        addStrip(new AnalogInChStrip(this), ui->horizontalLayout_2, true);
    const char *const labels[] = { "In 1", "In 2", "Flex In 3", "Flex In 4" };
    for (int i = 0; i < 4; ++i)
        onSetStripLabel(uchar(i), QLatin1String(labels[i]));
    // Safe to call from here because the object is already an AnalogInGainForm, so its own
    // override runs; in StripDialog's constructor the function would still be pure virtual.
    onDataChanged();
}

AnalogInGainForm::~AnalogInGainForm()
{
    // Frees only the generated struct of pointers; the widgets it names are children of the dialog
    // and go with it.
    delete ui;
}

// Type 0 makes the pin an input and 1 an output; other types are ignored. Channel 2 with type 1 is
// relabelled "Flex Out 3" and disabled.
void AnalogInGainForm::onFlexIO(int ch, int type)
{
    if (type != 0 && type != 1)
        return;
    const bool input = type == 0;
    ChStrip *s = strip(ch);
    if (s) {
        s->setLabel(QStringLiteral("Flex %1 %2").arg(input ? "In" : "Out").arg(ch + 1));
        s->setEnabled(input);
    }
    if (input) {
        onDataChanged();
        return;
    }
    // Only the screen is reset; nothing goes to the device.
    showValues(ch, { { 0, false }, { 1, false }, { 2, 0 }, { 3, false }, { 4, false }, { 5, 0 } });
}

void AnalogInGainForm::onDataChanged()
{
    const QJsonArray inputs = valueArray(inputsData);
    // The stored inputs also bound the DSP pass below, so a channel missing from them gets no
    // mute, invert or gain from dspReply either.
    const int n = qMin(inputs.size(), stripCount());
    for (int i = 0; i < n; ++i) {
        if (!stripEnabled(i))
            continue;
        const QJsonObject e = inputs.at(i).toObject();
        showFields(i, e, { { 0, "phantom_power", nullptr, true } });
        // The pad is stored as text, not as a bool: anything but "none", a missing entry included,
        // shows as pad on.
        showValues(i, { { 1, e.value(QLatin1String("pad")).toString() != QLatin1String("none") } });
        showFields(i, e, { { 2, "gain", nullptr, false } });
    }
    showRows(dspReply, { { 3, "mute", nullptr, true }, { 4, "invert", nullptr, true }, { 5, "gain", nullptr, false } }, n);
}

void AnalogInGainForm::onLevels(QByteArray bytes)
{
    feedLevels(bytes, AnalogInLevels);
}

// A disabled strip is sent false rather than skipped, so its LED goes dark. Strips beyond the end
// of the list keep their state.
void AnalogInGainForm::onStatusLogicInChanged()
{
    const QJsonArray in = valueObject(statusData).value(QLatin1String("logic_in")).toArray();
    const int n = qMin(in.size(), stripCount());
    for (int i = 0; i < n; ++i)
        showValues(i, { { 6, stripEnabled(i) && in.at(i).toBool() } });
}

// Strip i shows logic outputs 2i and 2i + 1, dark while it is disabled; a strip without both
// entries in the stored list keeps what it shows.
void AnalogInGainForm::onStatusLogicOutChanged()
{
    const QJsonArray out = valueArray(logicOutData);
    // With five entries the loop ends after strip 1, which uses entries 2 and 3, because strip 2
    // would also need entry 5.
    for (int i = 0; i < stripCount() && 2 * i + 1 < out.size(); ++i) {
        const bool on = stripEnabled(i);
        showValues(i, { { 7, on && out.at(2 * i).toBool() }, { 8, on && out.at(2 * i + 1).toBool() } });
    }
}

// NetRxForm

NetRxForm::NetRxForm(uchar count, const QJsonObject *dspReply_, QWidget *parent)
    : StripDialog(parent)
    , ui(new Ui::NetRxForm)
    , dspReply(dspReply_)
{
    ui->setupUi(this);
    setHeading(ui->block_label);
    addChannelStrips<NetRxChStrip>(count, ui->horizontalLayout_2, false);
    onDataChanged();
}

NetRxForm::~NetRxForm()
{
    delete ui;
}

void NetRxForm::onDataChanged()
{
    // No count is given, so channels the reply does not cover keep what they show.
    showRows(dspReply, { { 0, "mute", nullptr, true }, { 1, "invert", nullptr, true }, { 2, "gain", nullptr, false } });
}

void NetRxForm::onLevels(QByteArray bytes)
{
    feedLevels(bytes, NetRxLevels);
}

// UsbInForm

UsbInForm::UsbInForm(uchar count, const QJsonObject *dspReply_, QWidget *parent)
    : StripDialog(parent)
    , ui(new Ui::UsbInForm)
    , dspReply(dspReply_)
{
    ui->setupUi(this);
    setHeading(ui->block_label);
    addChannelStrips<UsbInChStrip>(count, ui->horizontalLayout_2, true);
    onDataChanged();
}

UsbInForm::~UsbInForm()
{
    delete ui;
}

// Mode 0 resets mute, invert and gain on screen only; no edit is emitted.
void UsbInForm::onUsbMode(int ch, int type)
{
    useChannel(ch, type, { { 0, false }, { 1, false }, { 2, 0 } });
}

void UsbInForm::onDataChanged()
{
    showRows(dspReply, { { 0, "mute", nullptr, true }, { 1, "invert", nullptr, true }, { 2, "gain", nullptr, false } });
}

void UsbInForm::onLevels(QByteArray bytes)
{
    feedLevels(bytes, UsbInLevels);
}

void UsbInForm::onUsbHostStatus(QString volume, QString mute)
{
    ui->usb_host_vol_lineEdit->setText(volume);
    ui->usb_host_mute_lineEdit->setText(mute);
}

// AnalogOutGainForm

AnalogOutGainForm::AnalogOutGainForm(uchar count, const QJsonObject *status_, const QJsonObject *outputs_,
    const QJsonObject *dsp_, QWidget *parent)
    : StripDialog(parent)
    , ui(new Ui::AnalogOutGainForm)
    , status(status_)
    , outputs(outputs_)
    , dsp(dsp_)
{
    ui->setupUi(this);
    setHeading(ui->block_label);
    ui->power_status_lineEdit->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so without this Enter could click a pad button
    // and send an edit.
    for (QPushButton *b : { ui->flex_3_pad_pushButton, ui->flex_4_pad_pushButton }) {
        b->setDefault(false);
        b->setAutoDefault(false);
    }
    ui->amp_fault_vmled->setColor(QColor(255, 0, 0, 255));
    ui->amp_fault_vmled->setDiameter(2.0);
    for (int i = 0; i < count; ++i)
        addStrip(new AnalogOutChStrip(this), ui->horizontalLayout_2, true);
    const char *const labels[] = { "Spk 1", "Spk 2", "Flex Out 3", "Flex Out 4" };
    for (int i = 0; i < 4; ++i)
        onSetStripLabel(uchar(i), QLatin1String(labels[i]));
    ui->amp_fault_vmled->setState(false);
    onDataChanged();
}

AnalogOutGainForm::~AnalogOutGainForm()
{
    delete ui;
}

// Only channels 2 and 3 have a pad button; callers must expect null for the others.
QPushButton *AnalogOutGainForm::padButton(int channel) const
{
    if (channel == 2)
        return ui->flex_3_pad_pushButton;
    if (channel == 3)
        return ui->flex_4_pad_pushButton;
    return nullptr;
}

void AnalogOutGainForm::showChannel(int channel, const QPair<int, QVariant> &e)
{
    // Id 1000 belongs to the dialog's pad buttons, not to a strip, so it is taken out here and
    // everything else goes to the base.
    if (e.first != 1000) {
        StripDialog::showChannel(channel, e);
        return;
    }
    if (QPushButton *b = padButton(channel)) {
        // Keeps setChecked from emitting toggled while a stored value is shown. The text is then
        // set by hand, as the click slots do.
        const QSignalBlocker block(b);
        b->setChecked(e.second.toBool());
        b->setText(padText(b->isChecked()));
    }
}

// The modes are the same as for the analog inputs but the sense is reversed: 1 enables the strip
// here. Pin 3 with mode 0 becomes "Flex In 4", its strip and pad button disabled.
void AnalogOutGainForm::onFlexIO(int pin, int mode)
{
    if (mode != 0 && mode != 1)
        return;
    const bool output = mode == 1;
    if (QPushButton *b = padButton(pin))
        b->setEnabled(output);
    if (ChStrip *s = strip(pin)) {
        s->setLabel(QStringLiteral("Flex %1 %2").arg(output ? "Out" : "In").arg(pin + 1));
        s->setEnabled(output);
    }
    // Runs after the strip's state is set, so a new output is filled from the stored replies while
    // a pin turned input is skipped and then reset below.
    onDataChanged();
    if (!output)
        showValues(pin, { { 0, false }, { 1, 0 }, { 2, false }, { 3, 0 } });
}

void AnalogOutGainForm::onDataChanged()
{
    const QJsonArray outs = valueArray(outputs);
    const int n = qMin(outs.size(), stripCount());
    // Starts at 2 because the speaker channels have no pad button. Here "none" gives true, the
    // opposite of the analog inputs' pad, and a missing entry gives false.
    for (int i = 2; i < n; ++i) {
        if (stripEnabled(i))
            showValues(i, { { 1000,
                              outs.at(i).toObject().value(QLatin1String("pad")).toString() == QLatin1String("none") } });
    }
    showRows(dsp,
        { { 0, "mute", nullptr, true }, { 1, "gain", nullptr, false }, { 2, "limiter", "enable", true },
            { 3, "limiter", "threshold", false } },
        n);
}

void AnalogOutGainForm::onLevels(QByteArray bytes)
{
    feedLevels(bytes, AnalogOutLevels);
}

// Switches the two speaker strips only; the flex outputs follow onFlexIO.
void AnalogOutGainForm::onPoePlus(bool on)
{
    poePlus = on;
    for (int i = 0; i < 2; ++i)
        onEnableStrip(uchar(i), on);
}

void AnalogOutGainForm::onAmpStatusChanged()
{
    const QJsonObject v = valueObject(status);
    // The blockers hold until the function returns, so showing a status emits no change signals
    // from either widget. A missing field shows as no fault or as empty text.
    const QSignalBlocker lamp(ui->amp_fault_vmled);
    const QSignalBlocker power(ui->power_status_lineEdit);
    ui->amp_fault_vmled->setState(v.value(QLatin1String("amp_fault")).toBool());
    ui->power_status_lineEdit->setText(v.value(QLatin1String("power")).toString());
}

// setupUi connects this slot by its name, so the button and the slot must be renamed together. The
// edit is emitted directly because the button is not a strip and onUiChanged could not find its
// index.
void AnalogOutGainForm::on_flex_3_pad_pushButton_clicked(bool checked)
{
    ui->flex_3_pad_pushButton->setText(padText(checked));
    emit uiChanged({ 2, { 1000, checked } });
}

void AnalogOutGainForm::on_flex_4_pad_pushButton_clicked(bool checked)
{
    ui->flex_4_pad_pushButton->setText(padText(checked));
    emit uiChanged({ 3, { 1000, checked } });
}

// NetTxForm

NetTxForm::NetTxForm(uchar count, const QJsonObject *data_, QWidget *parent)
    : StripDialog(parent)
    , ui(new Ui::NetTxForm)
    , data(data_)
{
    ui->setupUi(this);
    setHeading(ui->block_label);
    addChannelStrips<NetTxChStrip>(count, ui->horizontalLayout_2, false);
    onDataChanged();
}

NetTxForm::~NetTxForm()
{
    delete ui;
}

void NetTxForm::onDataChanged()
{
    // Parameter ids belong to the strip class: the limiter is 0 and 1 here, but 2 and 3 on the USB
    // record and analog outputs.
    showRows(data, { { 0, "limiter", "enable", true }, { 1, "limiter", "threshold", false } });
}

void NetTxForm::onLevels(QByteArray bytes)
{
    feedLevels(bytes, NetTxLevels);
}

void NetTxForm::onPoePlus(bool)
{
    // The power source changes nothing on the network outputs.
}

// UsbOutForm

UsbOutForm::UsbOutForm(uchar count, const QJsonObject *data_, QWidget *parent)
    : StripDialog(parent)
    , ui(new Ui::UsbOutForm)
    , data(data_)
{
    ui->setupUi(this);
    setHeading(ui->block_label);
    addChannelStrips<UsbOutChStrip>(count, ui->horizontalLayout_2, true);
    onDataChanged();
}

UsbOutForm::~UsbOutForm()
{
    delete ui;
}

void UsbOutForm::onUsbMode(int channel, int mode)
{
    // The limiter keeps what it shows.
    useChannel(channel, mode, { { 0, false }, { 1, 0 } });
}

void UsbOutForm::onDataChanged()
{
    // All four parameters come from the same stored element, the last two from its nested
    // "limiter" object.
    showRows(data,
        { { 0, "mute", nullptr, true }, { 1, "gain", nullptr, false }, { 2, "limiter", "enable", true },
            { 3, "limiter", "threshold", false } });
}

void UsbOutForm::onLevels(QByteArray bytes)
{
    feedLevels(bytes, UsbOutLevels);
}

void UsbOutForm::onPoePlus(bool)
{
    // The power source changes nothing on the USB outputs.
}

} // namespace DspForms
