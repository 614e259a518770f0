/*
 * Holds the dialog's state between loading and Apply: the boxes, the number ticked, and guarded
 * pointers to the device and the page. The slots follow Qt's on_<object>_<signal> naming, by which
 * setupUi() connects them, so a slot and its widget in the form have to be renamed together.
 */
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QList>
#include <QPointer>

class AES67Device;
class OxlenAES67_Page;
class OxlenAes67TxStream;

namespace Ui {
class OxlenTxStreamConfigForm;
}

// Edits one transmit stream of the device record: name, multicast address and flag, and up
// to eight of the AES67 transmit channels. Only Apply writes the record; exec() gives 0 after
// Apply and -1 after Cancel.
class OxlenTxStreamConfigForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxChannels = 8;
    static constexpr int BoxCount = 16;

    OxlenTxStreamConfigForm(AES67Device *device, quint8 n, QWidget *parent = nullptr);
    ~OxlenTxStreamConfigForm() override;

    QList<QCheckBox *> channelBoxes() const { return m_boxes; }
    quint8 checkedCount() const { return m_count; }

private slots:
    void on_multicast_stream_name_lineEdit_editingFinished();
    void on_multicast_addr_lineEdit_editingFinished();
    void on_multicast_en_checkBox_clicked(bool checked);
    void on_tx_1_checkBox_clicked(bool checked);
    void on_tx_2_checkBox_clicked(bool checked);
    void on_tx_3_checkBox_clicked(bool checked);
    void on_tx_4_checkBox_clicked(bool checked);
    void on_tx_5_checkBox_clicked(bool checked);
    void on_tx_6_checkBox_clicked(bool checked);
    void on_tx_7_checkBox_clicked(bool checked);
    void on_tx_8_checkBox_clicked(bool checked);
    void on_tx_9_checkBox_clicked(bool checked);
    void on_tx_10_checkBox_clicked(bool checked);
    void on_tx_11_checkBox_clicked(bool checked);
    void on_tx_12_checkBox_clicked(bool checked);
    void on_tx_13_checkBox_clicked(bool checked);
    void on_tx_14_checkBox_clicked(bool checked);
    void on_tx_15_checkBox_clicked(bool checked);
    void on_tx_16_checkBox_clicked(bool checked);
    void on_oxlen_tx_apply_pushButton_clicked();
    void on_oxlen_tx_cancel_pushButton_clicked();

private:
    // Null when the device or its Oxlen data is absent; callers must test the result.
    OxlenAes67TxStream *stream() const;
    void channelClicked(bool checked);
    void updateChannelCount();

    Ui::OxlenTxStreamConfigForm *ui;
    // Becomes null by itself when the device is deleted, which stream() tests before each use.
    QPointer<AES67Device> m_device;
    // Index of the edited stream, passed on without a range check, so it must name a stream the
    // device has.
    quint8 m_n;
    QPointer<OxlenAES67_Page> m_page;
    QList<QCheckBox *> m_boxes;
    // Has to equal the number of ticked boxes in m_boxes, or the limit takes hold at the wrong
    // click.
    quint8 m_count = 0;
};
