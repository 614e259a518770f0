#pragma once

#include <QPair>
#include <QVariant>
#include <QWidget>

namespace Ui {
class ChannelStrip;
}

// One output: mute, level slider and spin box, and a meter. A change is (type, value):
// type 1 mute (bool), type 2 level (int dB).
class ChannelStrip : public QWidget
{
    Q_OBJECT

public:
    using Change = QPair<int, QVariant>;
    enum
    {
        Mute = 1,
        Level = 2
    };

    explicit ChannelStrip(QWidget *parent = nullptr);
    ~ChannelStrip() override;

    void setLabel(const QString &text);
    // The meter level of a level byte: 0 is +1 dB, 1..253 are -(b-1)/2, 254 and 255 -70 dB.
    static int levelOf(int byte);
    // What the meter shows for a level byte, with or without the strip's own setting added.
    double meterReading(int byte) const;

signals:
    void uiChanged(QPair<int, QVariant> change);

public slots:
    void onEnable(bool enable);
    void onChanged(QPair<int, QVariant> change);
    void onUiChanged(QPair<int, QVariant> change);
    void onLevelChange(int level);
    void handlePreMetering(bool pre);
    void on_mute_pushButton_clicked(bool checked);
    void on_vol_verticalSlider_valueChanged(int value);
    void on_vol_spinBox_editingFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::ChannelStrip *ui;
    bool preMeter = false;
};
