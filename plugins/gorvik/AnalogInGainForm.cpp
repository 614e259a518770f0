/*
 * Lays out the input strips in two banks and links them to the window's channel state. State flows
 * in through onDataChanged(), which splits each channel into four keyed messages for onChanged();
 * user changes flow out through onUiChanged(), which adds the channel index. The JSON object
 * belongs to the caller and is read again at each refresh, so it must outlive the form's use of
 * it.
 */
#include "AnalogInGainForm.h"

#include <QHBoxLayout>
#include <QJsonArray>

#include <cmath>

#include "AnalogInChStrip.h"
#include "ui_AnalogInGainForm.h"

namespace Gorvik {

AnalogInGainForm::AnalogInGainForm(uchar count, const QJsonObject *channelState, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_AnalogInGainForm)
    , m_state(channelState)
{
    ui->setupUi(this);
    ui->block_label->hide();
    for (int i = 0; i < count; ++i) {
        auto *strip = new AnalogInChStrip(this);
        strip->setLabelText(QStringLiteral("In %1").arg(i + 1));
        m_strips.append(strip);
        // With 32 channels, 0 to 15 go above and 16 to 31 below; an odd count puts the extra strip
        // below.
        QWidget *row = i < count / 2 ? ui->bank_1_widget : ui->bank_2_widget;
        row->layout()->addWidget(strip);
        connect(strip, &AnalogInChStrip::uiChanged, this, &AnalogInGainForm::onUiChanged);
        connect(this, &AnalogInGainForm::muteAll, strip, &AnalogInChStrip::onMuteAll);
    }
    onDataChanged();
}

AnalogInGainForm::~AnalogInGainForm()
{
    m_strips.destroy(this);
    delete ui;
}

void AnalogInGainForm::onSetStripLabel(uchar index, QString text)
{
    m_strips.setLabel(index, text);
}

void AnalogInGainForm::onEnableStrip(uchar index, bool enable)
{
    m_strips.setEnabled(index, enable);
}

// Switches read 0/false and 1/true alike; a missing switch is off, a missing gain or one that
// is no whole number 0 dB.
void AnalogInGainForm::onDataChanged()
{
    if (!m_state)
        return;
    const QJsonArray channels = m_state->value(QStringLiteral("value")).toArray();
    // The shorter of the two lists sets the limit, so missing channels leave their strips as they
    // were.
    const int n = qMin(channels.size(), m_strips.size());
    const auto on = [](const QJsonValue &v) { return v.isBool() ? v.toBool() : v.toInt() != 0; };
    for (int i = 0; i < n; ++i) {
        // A disabled strip keeps what it shows.
        if (!m_strips.at(i)->isEnabled())
            continue;
        const QJsonObject ch = channels.at(i).toObject();
        onChanged(qMakePair(i, qMakePair(0, QVariant(on(ch.value(QStringLiteral("phantom_power")))))));
        onChanged(qMakePair(i, qMakePair(1, QVariant(on(ch.value(QStringLiteral("pad")))))));
        onChanged(qMakePair(i, qMakePair(2, QVariant(on(ch.value(QStringLiteral("mute")))))));
        const QJsonValue gain = ch.value(QStringLiteral("gain"));
        const double g = gain.toDouble();
        // A gain of 12.0 shows as 12, but 12.5 shows as 0.
        const int whole = gain.isDouble() && g == std::floor(g) ? int(g) : 0;
        onChanged(qMakePair(i, qMakePair(3, QVariant(whole))));
    }
}

void AnalogInGainForm::onChanged(QPair<int, QPair<int, QVariant>> message)
{
    m_strips.show(message);
}

void AnalogInGainForm::onUiChanged(QPair<int, QVariant> message)
{
    // A strip's message carries no channel, so sender() identifies it; the slot therefore works
    // only when reached through a signal.
    const int index = m_strips.indexOf(sender());
    if (index >= 0)
        emit uiChanged(qMakePair(index, message));
}

void AnalogInGainForm::onLevels(QByteArray bytes)
{
    m_strips.feedLevels(bytes, 0);
}

} // namespace Gorvik
