/*
 * Builds one strip per analog output and fills the strips from the stored outputs reply. It also
 * picks the block of a metering message that fits the pre or post choice kept by the base class.
 */
#include "AnalogOutGainForm.h"
#include "ui_AnalogOutGainForm.h"

#include "AnalogOutChStrip.h"

#include <QJsonArray>

namespace multiio {

AnalogOutGainForm::AnalogOutGainForm(
    quint8 count, const QJsonObject *status, const QJsonObject *outputs, QWidget *parent)
    : MultiIoGainForm(status, outputs, parent)
    , ui(new Ui::AnalogOutGainForm)
    , m_count(count)
{
    ui->setupUi(this);
    ui->block_label->hide();
    for (int k = 0; k < count; ++k) {
        auto *s = new AnalogOutChStrip(this, count > 4);
        s->setLabel(QStringLiteral("Out %1").arg(k + 1));
        if (k > 1)
            s->hidePadButton();
        addStrip(s, ui->stripsLayout);
    }
    onDataChanged();
}

AnalogOutGainForm::~AnalogOutGainForm()
{
    delete ui;
}

void AnalogOutGainForm::onDataChanged()
{
    QJsonArray a = storedArray();
    int n = qMin(a.size(), stripCount());
    if (n > 2) {
        for (int i = 0; i < 2; ++i) {
            // The button's sense is the reverse of the inputs': "none" checks it, a pad value such
            // as "40dB" releases it.
            if (strip(i)->isEnabled())
                onChanged({ i, { 2, a.at(i).toObject().value(QLatin1String("pad")).toString() == QLatin1String("none") } });
        }
    }
    a = storedArray();
    n = qMin(a.size(), stripCount());
    for (int i = 0; i < n; ++i) {
        if (!strip(i)->isEnabled())
            continue;
        const QJsonObject o = a.at(i).toObject();
        onChanged({ i, { 0, o.value(QLatin1String("mute")).toBool(false) } });
        onChanged({ i, { 1, o.value(QLatin1String("gain")).toInt(0) } });
    }
}

void AnalogOutGainForm::onLevels(QByteArray bytes)
{
    // With 4 channels the post levels start at byte 15 and the pre levels at byte 7; with 8
    // channels at 27 and 11.
    feedLevels(bytes, meterTypeValue() == PostMeters ? 3 + 3 * m_count : 3 + m_count);
}

} // namespace multiio
