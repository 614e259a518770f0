/*
 * Holds a row of strips and passes values between them and the window. Edits come up from a strip,
 * gain their channel index here and leave as uiChanged; stored values, levels, the meter choice
 * and mute-all go down to the strips. Derived forms add the strips and interpret the stored reply,
 * which belongs to the window and is only pointed to here.
 */
#include "MultiIoGainForm.h"

#include <QBoxLayout>
#include <QJsonArray>

namespace multiio {

MultiIoGainForm::MultiIoGainForm(const QJsonObject *status, const QJsonObject *data, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
    , m_data(data)
{ }

MultiIoGainForm::~MultiIoGainForm()
{
    m_strips.destroy(this);
}

void MultiIoGainForm::addStrip(MultiIoStrip *strip, QBoxLayout *layout)
{
    m_strips.append(strip);
    layout->addWidget(strip);
    connect(strip, &MultiIoStrip::uiChanged, this, &MultiIoGainForm::onUiChanged);
    connect(this, &MultiIoGainForm::meterType, strip, &MultiIoStrip::onMeterType);
    connect(this, &MultiIoGainForm::muteAll, strip, &MultiIoStrip::onMuteAll);
}

void MultiIoGainForm::onSetStripLabel(uchar index, QString text)
{
    m_strips.setLabel(index, text);
}

void MultiIoGainForm::onEnableStrip(uchar index, bool on)
{
    m_strips.setEnabled(index, on);
}

void MultiIoGainForm::onChanged(ChannelEdit e)
{
    m_strips.show(e);
}

void MultiIoGainForm::onUiChanged(StripEdit e)
{
    // A strip doesn't know its channel, so the index comes from sender(), which Qt sets only while
    // a signal is calling the slot.
    const int i = m_strips.indexOf(sender());
    if (i >= 0)
        emit uiChanged(ChannelEdit(i, e));
}

void MultiIoGainForm::onMeterType(e_meter_type type)
{
    m_meterType = type;
    emit meterType(type);
}

QJsonArray MultiIoGainForm::storedArray() const
{
    return m_data ? m_data->value(QLatin1String("value")).toArray() : QJsonArray();
}

void MultiIoGainForm::feedLevels(const QByteArray &bytes, int at)
{
    m_strips.feedLevels(bytes, at);
}

} // namespace multiio
