#pragma once

#include "MultiIoStrip.h"
#include "StripSet.h"

#include <QJsonArray>
#include <QJsonObject>

class QBoxLayout;

namespace multiio {

// A row of strips, index 0 = channel 1, over one stored device reply whose "value" is an array
// with one object per channel. Edits leave as (channel, (parameter, value)).
class MultiIoGainForm : public QWidget
{
    Q_OBJECT
public:
    MultiIoGainForm(const QJsonObject *status, const QJsonObject *data, QWidget *parent);
    ~MultiIoGainForm() override;

    int stripCount() const { return m_strips.size(); }
    MultiIoStrip *strip(int i) const { return m_strips.at(i); }
    e_meter_type meterTypeValue() const { return m_meterType; }

signals:
    void uiChanged(multiio::ChannelEdit edit);
    void meterType(multiio::e_meter_type type);
    void muteAll(bool on);

public slots:
    void onSetStripLabel(uchar index, QString text);
    void onEnableStrip(uchar index, bool on);
    virtual void onDataChanged() = 0;
    void onChanged(multiio::ChannelEdit edit);
    void onUiChanged(multiio::StripEdit edit);
    virtual void onLevels(QByteArray bytes) = 0;
    void onMeterType(multiio::e_meter_type type);

protected:
    void addStrip(MultiIoStrip *strip, QBoxLayout *layout);
    // The stored array and how many of its elements have a strip.
    QJsonArray storedArray() const;
    // Strip i's level from byte at + i (signed dB); bytes past the end leave the level.
    void feedLevels(const QByteArray &bytes, int at);

    const QJsonObject *m_status;
    const QJsonObject *m_data;

private:
    DspForms::StripSet<MultiIoStrip> m_strips;
    e_meter_type m_meterType = PostMeters;
};

} // namespace multiio
