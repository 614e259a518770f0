/*
 * Builds the channel strip dialogs of the device's audio blocks and fills them from stored replies
 * and level datagrams. A derived constructor hands its shape, first level byte and stored section
 * to BlockDialog, builds the form with its strips, and then loads the stored values. Later
 * refreshes go through onDataChanged() and levels through onLevels(). The USB dialogs also switch
 * single channels on and off with the USB mode.
 */
#include "FensilDialogs.h"
#include "ui_FensilBlockForm.h"
#include "ui_FensilUsbInForm.h"

#include <QLineEdit>

namespace Fensil {

namespace {

// Where each block's levels start in the metering datagram.
constexpr int NetRxLevels = 3;
// Each block's start bounds the one before it: the four Dante receive strips use bytes 3 to 6, so
// USB playback begins at 7.
constexpr int UsbInLevels = 7;
constexpr int BtInLevels = 9;
constexpr int NetTxLevels = 12;
constexpr int UsbOutLevels = 16;
constexpr int BtOutLevels = 18;

constexpr int ShortHeight = 274;
constexpr int TallHeight = 357;

} // namespace

// Only the pointer to the stored section is kept, so the section must outlive the dialog. No
// strips exist yet; the derived constructor builds them, as only it knows the strip type.
BlockDialog::BlockDialog(Shape shape, int firstLevel, const QJsonObject *stored, QWidget *parent)
    : DspForms::StripDialog(parent)
    , m_shape(shape)
    , m_firstLevel(firstLevel)
    , m_stored(stored)
{ }

BlockDialog::~BlockDialog()
{
    // Null in UsbInForm, which builds and deletes a form of its own.
    delete m_form;
}

// Defined here because Ui::BlockForm is complete only where its generated header is included;
// every use is in this file.
template <typename Strip> void BlockDialog::buildPlain(const char *name, uchar count, bool covered, int height)
{
    m_form = new Ui::BlockForm;
    build<Strip>(m_form, name, count, covered, height);
}

void BlockDialog::onDataChanged()
{
    // A row names the strip parameter, the key in the channel's object, an optional key inside
    // that, and whether it is a bool. The limiter threshold is thus read from limiter, then
    // threshold.
    if (m_shape == Shape::Input) {
        showRows(m_stored,
            { { InputStripParam::Mute, "mute", nullptr, true }, { InputStripParam::Invert, "invert", nullptr, true },
                { InputStripParam::Gain, "gain", nullptr, false } });
    } else {
        showRows(m_stored,
            { { OutputStripParam::Mute, "mute", nullptr, true }, { OutputStripParam::Gain, "gain", nullptr, false },
                { OutputStripParam::LimiterEnable, "limiter", "enable", true },
                { OutputStripParam::LimiterThreshold, "limiter", "threshold", false } });
    }
}

void BlockDialog::onLevels(QByteArray bytes)
{
    feedLevels(bytes, m_firstLevel);
}

// NetRxForm

NetRxForm::NetRxForm(uchar count, const QJsonObject *stored, QWidget *parent)
    : BlockDialog(Shape::Input, NetRxLevels, stored, parent)
{
    buildPlain<NetRxChStrip>("NetRxForm", count, false, ShortHeight);
    // Has to follow the build, as it fills the strips made there.
    onDataChanged();
}

// UsbInForm

UsbInForm::UsbInForm(uchar count, const QJsonObject *stored, QWidget *parent)
    : BlockDialog(Shape::Input, UsbInLevels, stored, parent)
    , ui(new Ui::UsbInBlockForm)
{
    build<UsbInChStrip>(ui, "UsbInForm", count, true, TallHeight);
    ui->usb_host_widget->hide();
    onDataChanged();
}

UsbInForm::~UsbInForm()
{
    delete ui;
}

void UsbInForm::onUsbMode(int channel, int type)
{
    // The listed values are what a channel shows once type 0 has disabled it.
    useChannel(channel, type,
        { { InputStripParam::Mute, false }, { InputStripParam::Invert, false }, { InputStripParam::Gain, 0 } });
}

void UsbInForm::onUsbHostStatus(QString volume, QString mute)
{
    ui->usb_host_vol_lineEdit->setText(volume);
    ui->usb_host_mute_lineEdit->setText(mute);
}

// BtInForm

BtInForm::BtInForm(uchar count, const QJsonObject *stored, QWidget *parent)
    : BlockDialog(Shape::Input, BtInLevels, stored, parent)
{
    buildPlain<BtInChStrip>("BtInForm", count, true, TallHeight);
    // The build has already named the strips "CH 1" and "CH 2"; these labels replace that.
    onSetStripLabel(0, QStringLiteral("BT 1"));
    onSetStripLabel(1, QStringLiteral("BT 2"));
    onDataChanged();
}

// NetTxForm

NetTxForm::NetTxForm(uchar count, const QJsonObject *stored, QWidget *parent)
    : BlockDialog(Shape::Output, NetTxLevels, stored, parent)
{
    buildPlain<NetTxChStrip>("NetTxForm", count, true, ShortHeight);
    onDataChanged();
}

// UsbOutForm

UsbOutForm::UsbOutForm(uchar count, const QJsonObject *stored, QWidget *parent)
    : BlockDialog(Shape::Output, UsbOutLevels, stored, parent)
{
    buildPlain<UsbOutChStrip>("UsbOutForm", count, true, ShortHeight);
    onDataChanged();
}

void UsbOutForm::onUsbMode(int channel, int type)
{
    // The limiter keeps what it shows.
    useChannel(channel, type, { { OutputStripParam::Mute, false }, { OutputStripParam::Gain, 0 } });
}

void UsbOutForm::onPoePlus(bool on)
{
    m_poePlus = on;
}

// BtOutForm

BtOutForm::BtOutForm(uchar count, const QJsonObject *stored, QWidget *parent)
    : BlockDialog(Shape::Output, BtOutLevels, stored, parent)
{
    buildPlain<BtOutChStrip>("BtOutForm", count, true, ShortHeight);
    onSetStripLabel(0, QStringLiteral("BT Out 1"));
    onDataChanged();
}

} // namespace Fensil
