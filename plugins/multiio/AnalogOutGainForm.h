#pragma once

#include "MultiIoGainForm.h"

namespace multiio {

namespace Ui {
class AnalogOutGainForm;
}

// The analog output strips over the stored /preset/outputs reply; outputs 3 and up have no
// pad. Levels from byte 3 + 3C (post) or 3 + C (pre), C the channel count.
class AnalogOutGainForm : public MultiIoGainForm
{
    Q_OBJECT
public:
    AnalogOutGainForm(quint8 count, const QJsonObject *status, const QJsonObject *outputs, QWidget *parent);
    ~AnalogOutGainForm() override;

public slots:
    void onDataChanged() override;
    void onLevels(QByteArray bytes) override;

private:
    Ui::AnalogOutGainForm *ui;
    int m_count;
};

} // namespace multiio
