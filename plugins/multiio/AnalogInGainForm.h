#pragma once

#include "MultiIoGainForm.h"

namespace multiio {

namespace Ui {
class AnalogInGainForm;
}

// The analog input strips over the stored /preset/inputs reply; levels from byte 3.
class AnalogInGainForm : public MultiIoGainForm
{
    Q_OBJECT
public:
    AnalogInGainForm(quint8 count, const QJsonObject *status, const QJsonObject *inputs, QWidget *parent);
    ~AnalogInGainForm() override;

public slots:
    void onDataChanged() override;
    void onLevels(QByteArray bytes) override;

private:
    Ui::AnalogInGainForm *ui;
};

} // namespace multiio
