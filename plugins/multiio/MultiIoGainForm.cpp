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
    while (!m_strips.isEmpty()) {
        MultiIoStrip *s = m_strips.takeFirst();
        disconnect(s, nullptr, this, nullptr);
        disconnect(this, nullptr, s, nullptr);
        delete s;
    }
}

void MultiIoGainForm::addStrip(MultiIoStrip *strip, QBoxLayout *layout)
{
    m_strips << strip;
    layout->addWidget(strip);
    connect(strip, &MultiIoStrip::uiChanged, this, &MultiIoGainForm::onUiChanged);
    connect(this, &MultiIoGainForm::meterType, strip, &MultiIoStrip::onMeterType);
    connect(this, &MultiIoGainForm::muteAll, strip, &MultiIoStrip::onMuteAll);
}

void MultiIoGainForm::onSetStripLabel(uchar index, QString text)
{
    if (MultiIoStrip *s = strip(index))
        s->setLabel(text);
}

void MultiIoGainForm::onEnableStrip(uchar index, bool on)
{
    if (MultiIoStrip *s = strip(index))
        s->onEnable(on);
}

void MultiIoGainForm::onChanged(ChannelEdit e)
{
    if (MultiIoStrip *s = strip(e.first))
        s->onChanged(e.second);
}

void MultiIoGainForm::onUiChanged(StripEdit e)
{
    const int i = m_strips.indexOf(static_cast<MultiIoStrip *>(sender()));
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
    for (int i = 0; i < m_strips.size(); ++i) {
        if (at + i < bytes.size())
            m_strips.at(i)->onLevelChange(qint8(bytes.at(at + i)));
    }
}

} // namespace multiio
