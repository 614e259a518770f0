#pragma once

#include "ChannelStrips.h"
#include "StripSet.h"

#include <QByteArray>
#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <initializer_list>

class OverlayFactoryFilter;
class QBoxLayout;
class QLabel;
class QPushButton;

namespace DspForms {

namespace Ui {
class AnalogInGainForm;
class NetRxForm;
class UsbInForm;
class AnalogOutGainForm;
class NetTxForm;
class UsbOutForm;
}

// A non-modal dialog of strips side by side over the window's stored replies, which it only
// reads. Edits leave as uiChanged (strip index, (id, value)); closing only emits close, and
// the owner deletes the dialog.
class StripDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StripDialog(QWidget *parent = nullptr);
    ~StripDialog() override;

    // The text of the (hidden) heading label.
    void setTitle(const QString &text);
    int stripCount() const { return m_strips.size(); }
    ChStrip *strip(int index) const { return m_strips.at(index); }
    OverlayFactoryFilter *overlayFilter(int index) const;

signals:
    void close();
    void uiChanged(QPair<int, QPair<int, QVariant>> edit);

public slots:
    void onSetStripLabel(uchar index, QString text);
    void onEnableStrip(uchar index, bool enable);
    void onChanged(QPair<int, QPair<int, QVariant>> edit);
    void onUiChanged(QPair<int, QVariant> edit);
    // The stored replies shown on the enabled strips.
    virtual void onDataChanged() = 0;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

    // The heading label, hidden.
    void setHeading(QLabel *heading);
    // A strip appended to the layout; covered = a red cover while it is disabled.
    void addStrip(ChStrip *strip, QBoxLayout *layout, bool covered);
    bool stripEnabled(int index) const;
    // Shows one value on a channel without a signal; the dialog may take ids of its own.
    virtual void showChannel(int channel, const QPair<int, QVariant> &edit);
    // Strip i's level from byte first + i, a signed dB value; bytes past the end leave it.
    void feedLevels(const QByteArray &bytes, int first);

    // One stored field shown as a parameter: element[key] (or element[key][sub]) as a bool or
    // a whole number (a number that is not whole reads 0, anything missing false or 0).
    struct Field
    {
        int id;
        const char *key;
        const char *sub;
        bool isBool;
    };
    void showFields(int channel, const QJsonObject &element, std::initializer_list<Field> fields);
    void showValues(int channel, std::initializer_list<QPair<int, QVariant>> values);
    // The fields of element i of the stored "value" array on strip i, for every enabled strip
    // below count (-1: as many as the array and the strips have).
    void showRows(const QJsonObject *stored, std::initializer_list<Field> fields, int count = -1);
    // count strips "CH 1", "CH 2" ... of one class.
    template <typename Strip> void addChannelStrips(int count, QBoxLayout *layout, bool covered)
    {
        for (int i = 0; i < count; ++i) {
            auto *s = new Strip(this);
            s->setLabel(QStringLiteral("CH %1").arg(i + 1));
            addStrip(s, layout, covered);
        }
    }
    // A USB channel in use (mode 1: enabled, the stored values shown again) or not (mode 0:
    // disabled, reset on screen); other modes change nothing.
    void useChannel(int channel, int mode, std::initializer_list<QPair<int, QVariant>> resets);

private:
    StripSet<ChStrip> m_strips;
    QList<OverlayFactoryFilter *> m_overlayFilters;
    QLabel *m_heading = nullptr;
};

// The four analog inputs "In 1", "In 2", "Flex In 3", "Flex In 4", with logic LEDs.
class AnalogInGainForm : public StripDialog
{
    Q_OBJECT
public:
    AnalogInGainForm(uchar count, const QJsonObject *statusData, const QJsonObject *logicOutData,
        const QJsonObject *inputsData, const QJsonObject *dspReply, QWidget *parent = nullptr);
    ~AnalogInGainForm() override;
    Ui::AnalogInGainForm *form() const { return ui; }

public slots:
    void onFlexIO(int ch, int type);
    void onDataChanged() override;
    void onLevels(QByteArray bytes);
    void onStatusLogicInChanged();
    void onStatusLogicOutChanged();

private:
    Ui::AnalogInGainForm *ui;
    const QJsonObject *statusData;
    const QJsonObject *logicOutData;
    const QJsonObject *inputsData;
    const QJsonObject *dspReply;
};

// The eight AES67 receive channels.
class NetRxForm : public StripDialog
{
    Q_OBJECT
public:
    NetRxForm(uchar count, const QJsonObject *dspReply, QWidget *parent = nullptr);
    ~NetRxForm() override;
    Ui::NetRxForm *form() const { return ui; }

public slots:
    void onDataChanged() override;
    void onLevels(QByteArray bytes);

private:
    Ui::NetRxForm *ui;
    const QJsonObject *dspReply;
};

// The two USB playback channels and the USB host's volume and mute.
class UsbInForm : public StripDialog
{
    Q_OBJECT
public:
    UsbInForm(uchar count, const QJsonObject *dspReply, QWidget *parent = nullptr);
    ~UsbInForm() override;
    Ui::UsbInForm *form() const { return ui; }

public slots:
    void onUsbMode(int ch, int type);
    void onDataChanged() override;
    void onLevels(QByteArray bytes);
    void onUsbHostStatus(QString volume, QString mute);

private:
    Ui::UsbInForm *ui;
    const QJsonObject *dspReply;
};

// The speaker outputs "Spk 1", "Spk 2" and the flex outputs, the amplifier status and the flex
// outputs' signal level (id 1000 on channels 2 and 3: true = line level).
class AnalogOutGainForm : public StripDialog
{
    Q_OBJECT
public:
    AnalogOutGainForm(uchar count, const QJsonObject *status, const QJsonObject *outputs, const QJsonObject *dsp,
        QWidget *parent = nullptr);
    ~AnalogOutGainForm() override;
    Ui::AnalogOutGainForm *form() const { return ui; }
    bool poePlusState() const { return poePlus; }

public slots:
    void onFlexIO(int pin, int mode);
    void onDataChanged() override;
    void onLevels(QByteArray bytes);
    void onPoePlus(bool on);
    void onAmpStatusChanged();
    void on_flex_3_pad_pushButton_clicked(bool checked);
    void on_flex_4_pad_pushButton_clicked(bool checked);

protected:
    void showChannel(int channel, const QPair<int, QVariant> &edit) override;

private:
    QPushButton *padButton(int channel) const;

    Ui::AnalogOutGainForm *ui;
    bool poePlus = false;
    const QJsonObject *status;
    const QJsonObject *outputs;
    const QJsonObject *dsp;
};

// The eight AES67 transmit channels: meters and limiters.
class NetTxForm : public StripDialog
{
    Q_OBJECT
public:
    NetTxForm(uchar count, const QJsonObject *data, QWidget *parent = nullptr);
    ~NetTxForm() override;
    Ui::NetTxForm *form() const { return ui; }

public slots:
    void onDataChanged() override;
    void onLevels(QByteArray bytes);
    void onPoePlus(bool on);

private:
    Ui::NetTxForm *ui;
    const QJsonObject *data;
};

// The two USB record channels.
class UsbOutForm : public StripDialog
{
    Q_OBJECT
public:
    UsbOutForm(uchar count, const QJsonObject *data, QWidget *parent = nullptr);
    ~UsbOutForm() override;
    Ui::UsbOutForm *form() const { return ui; }

public slots:
    void onUsbMode(int channel, int mode);
    void onDataChanged() override;
    void onLevels(QByteArray bytes);
    void onPoePlus(bool on);

private:
    Ui::UsbOutForm *ui;
    const QJsonObject *data;
};

} // namespace DspForms
