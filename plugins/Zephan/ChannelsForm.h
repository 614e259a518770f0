#pragma once

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

class ChannelStrip;

namespace Ui {
class ChannelsForm;
}

// A row of output strips fed from two lists the window owns: mutes (non-zero muted) and
// levels in dB. Reports a strip's change with its index, the first strip being 0.
class ChannelsForm : public QWidget
{
    Q_OBJECT

public:
    ChannelsForm(uchar count, QList<uchar> *mutes, QList<double> *volumes, QWidget *parent = nullptr);
    ~ChannelsForm() override;

    ChannelStrip *strip(int index) const { return strips.value(index); }
    int stripCount() const { return strips.size(); }

signals:
    void close();
    void uiChanged(QPair<int, QPair<int, QVariant>> change);
    void preMetering(bool pre);

public slots:
    void onSetStripLabel(uchar index, QString text);
    void onEnableStrip(uchar index, bool enable);
    void onDataChanged();
    void onChanged(QPair<int, QPair<int, QVariant>> change);
    void onUiChanged(QPair<int, QVariant> change);
    void onLevels(QByteArray levels);

private:
    Ui::ChannelsForm *ui;
    QList<ChannelStrip *> strips;
    QList<uchar> *mutes;
    QList<double> *volumes;
};
