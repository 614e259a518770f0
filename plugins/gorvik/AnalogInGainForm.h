#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

#include "StripSet.h"

class Ui_AnalogInGainForm;

namespace Gorvik {

class AnalogInChStrip;

// The input strips in two rows: the first half of the channels above, the rest below. Shows
// the window's channel state and levels; reports each strip change with its channel index.
class AnalogInGainForm : public QWidget
{
    Q_OBJECT

public:
    AnalogInGainForm(uchar count, const QJsonObject *channelState, QWidget *parent = nullptr);
    ~AnalogInGainForm() override;

    const QList<AnalogInChStrip *> &strips() const { return m_strips.list(); }

signals:
    void uiChanged(QPair<int, QPair<int, QVariant>> message);
    void muteAll(bool state);

public slots:
    void onSetStripLabel(uchar index, QString text);
    void onEnableStrip(uchar index, bool enable);
    void onDataChanged();
    void onChanged(QPair<int, QPair<int, QVariant>> message);
    void onUiChanged(QPair<int, QVariant> message);
    void onLevels(QByteArray bytes);

private:
    Ui_AnalogInGainForm *ui;
    DspForms::StripSet<AnalogInChStrip> m_strips;
    const QJsonObject *m_state;
};

} // namespace Gorvik
