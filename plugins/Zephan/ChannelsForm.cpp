/*
 * Creates numbered strips and routes data between them and the window. The two lists are read when
 * onDataChanged() is called, while single changes and meter levels are passed straight to the
 * strip concerned. Changes made by the user come back through one slot, which finds the strip's
 * index from the sender.
 */
#include "ChannelsForm.h"

#include "ChannelStrip.h"
#include "ui_ChannelsForm.h"

ChannelsForm::ChannelsForm(uchar count, QList<uchar> *mutes, QList<double> *volumes, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ChannelsForm)
    , mutes(mutes)
    , volumes(volumes)
{
    ui->setupUi(this);
    for (int i = 1; i <= count; ++i) {
        auto *s = new ChannelStrip(this);
        strips.append(s);
        ui->horizontalLayout_2->addWidget(s);
        connect(s, &ChannelStrip::uiChanged, this, &ChannelsForm::onUiChanged);
        connect(this, &ChannelsForm::preMetering, s, &ChannelStrip::handlePreMetering);
        // Labels count from 1, while strip indexes count from 0.
        s->setLabel(QString::number(i));
    }
    onDataChanged();
}

ChannelsForm::~ChannelsForm()
{
    while (!strips.isEmpty()) {
        ChannelStrip *s = strips.takeFirst();
        // Cutting both directions first keeps a dying strip from calling into a form that is being
        // destroyed. Deleting it also removes it from its parent, so Qt does not delete it twice.
        disconnect(s, nullptr, this, nullptr);
        disconnect(this, nullptr, s, nullptr);
        delete s;
    }
    delete ui;
}

void ChannelsForm::onSetStripLabel(uchar index, QString text)
{
    if (index < strips.size())
        strips[index]->setLabel(text);
}

void ChannelsForm::onEnableStrip(uchar index, bool enable)
{
    if (index < strips.size())
        strips[index]->onEnable(enable);
}

void ChannelsForm::onDataChanged()
{
    // A null mutes list gives 0, so levels are not refreshed either.
    const int n = qMin(mutes ? mutes->size() : 0, strips.size());
    for (int i = 0; i < n; ++i) {
        ChannelStrip *s = strips[i];
        // A strip switched off itself keeps what it shows; a disabled parent does not count.
        if (s->testAttribute(Qt::WA_ForceDisabled))
            continue;
        s->onChanged({ ChannelStrip::Mute, uint(mutes->at(i)) });
        if (volumes && i < volumes->size())
            s->onChanged({ ChannelStrip::Level, volumes->at(i) });
    }
}

void ChannelsForm::onChanged(QPair<int, QPair<int, QVariant>> change)
{
    // This index is signed, so it needs the lower check that the uchar slots do without.
    if (change.first >= 0 && change.first < strips.size())
        strips[change.first]->onChanged(change.second);
}

void ChannelsForm::onUiChanged(QPair<int, QVariant> change)
{
    // A direct call has no sender; the lookup then gives -1 and nothing is emitted.
    const int index = strips.indexOf(qobject_cast<ChannelStrip *>(sender()));
    if (index >= 0)
        emit uiChanged({ index, change });
}

void ChannelsForm::onLevels(QByteArray levels)
{
    const int n = qMin(levels.size(), strips.size());
    // The unsigned cast passes 0 to 255 even where char is signed. Strips beyond the data keep
    // their reading.
    for (int i = 0; i < n; ++i)
        strips[i]->onLevelChange(quint8(levels.at(i)));
}
