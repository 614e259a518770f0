#pragma once

#include "FensilStrips.h"
#include "StripDialogs.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace Fensil {

namespace Ui {
class BlockForm;
class UsbInBlockForm;
}

// A block's dialog: one strip per channel over the window's stored reply of the block, which
// it only reads ("value": one object per channel). Edits leave as uiChanged (channel, (id,
// value)); levels come from the metering datagram, strip i at byte firstLevel + i.
class BlockDialog : public DspForms::StripDialog
{
    Q_OBJECT
public:
    enum class Shape { Input, Output };

    ~BlockDialog() override;
    int firstLevelByte() const { return m_firstLevel; }
    // The generated form of every dialog but UsbInForm.
    Ui::BlockForm *form() const { return m_form; }

public slots:
    // The enabled strips from the stored "value" array; missing or odd fields read false or
    // 0, extra elements are ignored, a reply without the array loads nothing.
    void onDataChanged() override;
    // Byte (first level byte + i), signed dB, to strip i; a short datagram leaves the rest.
    void onLevels(QByteArray bytes);

protected:
    BlockDialog(Shape shape, int firstLevel, const QJsonObject *stored, QWidget *parent);

    // The generated form under the dialog's own object name, its heading hidden, and count
    // strips "CH 1" ... (each under a red cover while disabled when covered).
    template <typename Strip, typename Form>
    void build(Form *form, const char *name, uchar count, bool covered, int height)
    {
        form->setupUi(this);
        setObjectName(QLatin1String(name));
        setHeading(form->block_label);
        addChannelStrips<Strip>(count, form->horizontalLayout_2, covered);
        resize(320, height);
    }
    // The same on the plain form of heading and strips.
    template <typename Strip> void buildPlain(const char *name, uchar count, bool covered, int height);

private:
    const Shape m_shape;
    const int m_firstLevel;
    const QJsonObject *m_stored;
    Ui::BlockForm *m_form = nullptr;
};

// Dante receive: four strips "CH 1" ... without covers (a disabled strip is only grey).
class NetRxForm : public BlockDialog
{
    Q_OBJECT
public:
    NetRxForm(uchar count, const QJsonObject *stored, QWidget *parent = nullptr);
};

// USB playback: "CH 1", "CH 2", and a hidden USB host group.
class UsbInForm : public BlockDialog
{
    Q_OBJECT
public:
    UsbInForm(uchar count, const QJsonObject *stored, QWidget *parent = nullptr);
    ~UsbInForm() override;
    Ui::UsbInBlockForm *form() const { return ui; }

public slots:
    // type 1: the channel's strip enabled and reloaded; type 0: disabled under its cover and
    // shown unmuted at 0 dB (nothing reported); other types change nothing.
    void onUsbMode(int channel, int type);
    void onUsbHostStatus(QString volume, QString mute);

private:
    Ui::UsbInBlockForm *ui;
};

// Bluetooth input: "BT 1", "BT 2".
class BtInForm : public BlockDialog
{
    Q_OBJECT
public:
    BtInForm(uchar count, const QJsonObject *stored, QWidget *parent = nullptr);
};

// Dante transmit: "CH 1" ... output strips.
class NetTxForm : public BlockDialog
{
    Q_OBJECT
public:
    NetTxForm(uchar count, const QJsonObject *stored, QWidget *parent = nullptr);
};

// USB record: "CH 1", "CH 2"; the second channel follows the USB mode as in UsbInForm.
class UsbOutForm : public BlockDialog
{
    Q_OBJECT
public:
    UsbOutForm(uchar count, const QJsonObject *stored, QWidget *parent = nullptr);
    bool poePlusState() const { return m_poePlus; }

public slots:
    void onUsbMode(int channel, int type);
    // Only kept.
    void onPoePlus(bool on);

private:
    bool m_poePlus = false;
};

// Bluetooth output: "BT Out 1".
class BtOutForm : public BlockDialog
{
    Q_OBJECT
public:
    BtOutForm(uchar count, const QJsonObject *stored, QWidget *parent = nullptr);
};

} // namespace Fensil
