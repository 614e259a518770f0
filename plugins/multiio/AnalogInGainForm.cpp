/*
 * Builds one strip per analog input and fills the strips from the stored inputs reply. The base
 * class carries edits out and values in; this class knows the JSON keys and where the input levels
 * start in a metering message.
 */
#include "AnalogInGainForm.h"
#include "ui_AnalogInGainForm.h"

#include "AnalogInChStrip.h"

#include <QJsonArray>

namespace multiio {

AnalogInGainForm::AnalogInGainForm(
    quint8 count, const QJsonObject *status, const QJsonObject *inputs, QWidget *parent)
    : MultiIoGainForm(status, inputs, parent)
    , ui(new Ui::AnalogInGainForm)
{
    ui->setupUi(this);
    ui->block_label->hide();
    for (int i = 1; i <= count; ++i) {
        auto *s = new AnalogInChStrip(this, count > 4);
        s->setLabel(QStringLiteral("In %1").arg(i));
        addStrip(s, ui->stripsLayout);
    }
    // Shows what the store already holds; with an empty store no strip is touched.
    onDataChanged();
}

AnalogInGainForm::~AnalogInGainForm()
{
    delete ui;
}

void AnalogInGainForm::onDataChanged()
{
    QJsonArray a = storedArray();
    int n = qMin(a.size(), stripCount());
    for (int i = 0; i < n; ++i) {
        // A disabled strip is skipped and keeps what it shows.
        if (!strip(i)->isEnabled())
            continue;
        const QJsonObject o = a.at(i).toObject();
        onChanged({ i, { 0, o.value(QLatin1String("phantom_power")).toBool(false) } });
        // Whatever differs from "none" counts as pad on, a missing key included.
        onChanged({ i, { 1, o.value(QLatin1String("pad")).toString() != QLatin1String("none") } });
    }
    // Read again because a is a copy, which would not follow a change of the store during the
    // first pass.
    a = storedArray();
    n = qMin(a.size(), stripCount());
    for (int i = 0; i < n; ++i) {
        if (!strip(i)->isEnabled())
            continue;
        const QJsonObject o = a.at(i).toObject();
        onChanged({ i, { 2, o.value(QLatin1String("mute")).toBool(false) } });
        onChanged({ i, { 3, o.value(QLatin1String("gain")).toInt(0) } });
    }
}

void AnalogInGainForm::onLevels(QByteArray bytes)
{
    feedLevels(bytes, 3);
}

} // namespace multiio
