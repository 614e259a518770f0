/*
 * Loads one transmit stream of the device record into a dialog and writes the user's edits back on
 * Apply. The constructor lists the channel boxes, ticks those the stream uses and counts them;
 * after that each box click runs through channelClicked(), which keeps the count and the limit of
 * eight in step. stream() looks the record up anew for loading and for Apply, so a device deleted
 * while the dialog is open gives null and not a stale pointer.
 */
#include "OxlenTxStreamConfigForm.h"
#include "ui_OxlenTxStreamConfigForm.h"

#include "AES67Device.h"
#include "NetSettings.h"
#include "OxlenAES67_Page.h"
#include "OxlenAes67DevData.h"
#include "TavroPlugin.h"

#include <QMessageBox>

OxlenTxStreamConfigForm::OxlenTxStreamConfigForm(AES67Device *device, quint8 n, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::OxlenTxStreamConfigForm)
    , m_device(device)
    , m_n(n)
    , m_page(qobject_cast<OxlenAES67_Page *>(parent))
{
    ui->setupUi(this);
    // The position in this list is the zero-based channel number kept in the record: tx_1_checkBox
    // is channel 0 and tx_16_checkBox is channel 15. Loading and Apply both index by it, so the
    // order must not change.
    m_boxes = { ui->tx_1_checkBox, ui->tx_2_checkBox, ui->tx_3_checkBox, ui->tx_4_checkBox,
        ui->tx_5_checkBox, ui->tx_6_checkBox, ui->tx_7_checkBox, ui->tx_8_checkBox,
        ui->tx_9_checkBox, ui->tx_10_checkBox, ui->tx_11_checkBox, ui->tx_12_checkBox,
        ui->tx_13_checkBox, ui->tx_14_checkBox, ui->tx_15_checkBox, ui->tx_16_checkBox };
    for (QCheckBox *box : qAsConst(m_boxes)) {
        const bool blocked = box->blockSignals(true);
        box->setChecked(false);
        box->blockSignals(blocked);
        box->hide();
    }
    // A parent that is no OxlenAES67_Page leaves m_page null, and then no box is shown. A count
    // above the number of boxes is cut by the size test in the loop.
    const int shown = m_page ? m_page->txChannelCount() : 0;
    for (int i = 0; i < shown && i < m_boxes.size(); ++i)
        m_boxes.at(i)->show();

    m_count = 0;
    if (OxlenAes67TxStream *s = stream()) {
        const QSignalBlocker b1(ui->multicast_stream_name_lineEdit);
        const QSignalBlocker b2(ui->multicast_addr_lineEdit);
        const QSignalBlocker b3(ui->multicast_en_checkBox);
        ui->multicast_stream_name_lineEdit->setText(s->name());
        ui->multicast_addr_lineEdit->setText(s->multicastAddr().toString());
        ui->multicast_en_checkBox->setChecked(s->multicastEnable());
        const QVector<quint8> channels = s->channels();
        // Both limits are needed because the stated number and the length of the list are separate
        // values: a number of 4 with a list of 8 loads the first four entries.
        for (int i = 0; i < s->numChannels() && i < channels.size(); ++i) {
            // A channel without a box cannot be shown; it is dropped at the next Apply.
            const int p = channels.at(i);
            // The second test keeps a repeated channel from being counted twice: the list 0, 3, 3,
            // 20 ticks boxes 0 and 3 and leaves m_count at 2.
            if (p >= m_boxes.size() || m_boxes.at(p)->isChecked())
                continue;
            const QSignalBlocker b(m_boxes.at(p));
            m_boxes.at(p)->setChecked(true);
            ++m_count;
        }
    }
    // Must follow the loading loop, since which boxes stay enabled depends on the final count.
    updateChannelCount();
    resize(sizeHint());
}

OxlenTxStreamConfigForm::~OxlenTxStreamConfigForm()
{
    delete ui;
}

OxlenAes67TxStream *OxlenTxStreamConfigForm::stream() const
{
    if (!m_device || !m_device->oxlenDevData())
        return nullptr;
    return m_device->oxlenDevData()->txStreams()->at(m_n);
}

// At eight ticked boxes the unticked ones are disabled. Ticked ones stay enabled so the user can
// clear one, which brings the others back.
void OxlenTxStreamConfigForm::updateChannelCount()
{
    for (QCheckBox *box : qAsConst(m_boxes))
        box->setEnabled(m_count < MaxChannels || box->isChecked());
    ui->counts_label->setText(QStringLiteral("%1 of 8").arg(m_count));
}

// The argument is the state after the click, so the count moves by one in that direction.
// setChecked() does not emit clicked(), so code that ticks a box itself must also adjust m_count,
// as the constructor does.
void OxlenTxStreamConfigForm::channelClicked(bool checked)
{
    m_count = checked ? quint8(m_count + 1) : quint8(m_count - 1);
    updateChannelCount();
}

void OxlenTxStreamConfigForm::on_multicast_stream_name_lineEdit_editingFinished()
{
    checkNameLineEdit(ui->multicast_stream_name_lineEdit);
}

// An empty field is let through while the user is still editing; Apply runs the same check without
// this exception.
void OxlenTxStreamConfigForm::on_multicast_addr_lineEdit_editingFinished()
{
    if (!ui->multicast_addr_lineEdit->text().isEmpty())
        checkIpLineEdit(ui->multicast_addr_lineEdit, false);
}

void OxlenTxStreamConfigForm::on_multicast_en_checkBox_clicked(bool) { }

void OxlenTxStreamConfigForm::on_tx_1_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_2_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_3_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_4_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_5_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_6_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_7_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_8_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_9_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_10_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_11_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_12_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_13_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_14_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_15_checkBox_clicked(bool c) { channelClicked(c); }
void OxlenTxStreamConfigForm::on_tx_16_checkBox_clicked(bool c) { channelClicked(c); }

void OxlenTxStreamConfigForm::on_oxlen_tx_apply_pushButton_clicked()
{
    // An address that does not read as one would reach the device as "".
    if (!checkIpLineEdit(ui->multicast_addr_lineEdit, false))
        return;
    OxlenAes67TxStream *s = stream();
    if (s) {
        s->onName(ui->multicast_stream_name_lineEdit->text());
        s->onMulticastAddr(QHostAddress(ui->multicast_addr_lineEdit->text()));
        s->onMulticastEnable(ui->multicast_en_checkBox->isChecked());
        // Collected in box order, so the channels go out ascending whatever the order of the
        // clicks: ticking tx_6, tx_1 and tx_3 gives 0, 2, 5.
        QVector<quint8> chosen;
        for (int p = 0; p < m_boxes.size(); ++p) {
            if (m_boxes.at(p)->isChecked())
                chosen << quint8(p);
        }
        s->onNumChannels(uchar(chosen.size()));
        s->onChannel(chosen);
    }
    done(0);
}

void OxlenTxStreamConfigForm::on_oxlen_tx_cancel_pushButton_clicked()
{
    done(-1);
}
