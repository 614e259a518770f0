#pragma once

#include <QPair>
#include <QVariant>
#include <QWidget>

class VmDspGain;

namespace multiio {

// The window's meter choice: pre-fader or post-fader levels (outputs only).
enum e_meter_type
{
    PreMeters = 0,
    PostMeters = 1
};

using StripEdit = QPair<int, QVariant>;
using ChannelEdit = QPair<int, StripEdit>;

// What the analog input and output strips share: one edit as (parameter, value) out through
// uiChanged, device values in through onChanged without a signal, the level meter.
class MultiIoStrip : public QWidget
{
    Q_OBJECT
public:
    explicit MultiIoStrip(QWidget *parent = nullptr);

    virtual void setLabel(const QString &text) = 0;
    e_meter_type meterType() const { return m_meterType; }

signals:
    void uiChanged(multiio::StripEdit edit);

public slots:
    void onEnable(bool on);
    // Shows the value with every signal blocked, so nothing goes back to the device.
    void onChanged(multiio::StripEdit edit);
    void onUiChanged(multiio::StripEdit edit);
    void onLevelChange(int val);
    void onMeterType(multiio::e_meter_type type);
    virtual void onMuteAll(bool on) = 0;

protected:
    // Sets one control for a parameter; the caller has blocked the strip's signals.
    virtual void showValue(int parameter, const QVariant &value) = 0;
    virtual VmDspGain *fader() const = 0;
    // Whole-dB steps, a tenth of the range per slider step.
    static void setUpFader(VmDspGain *gain);
    void edit(int parameter, const QVariant &value);

private:
    e_meter_type m_meterType = PostMeters;
};

} // namespace multiio

Q_DECLARE_METATYPE(multiio::StripEdit)
Q_DECLARE_METATYPE(multiio::e_meter_type)
