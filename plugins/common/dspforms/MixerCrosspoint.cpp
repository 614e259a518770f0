/*
 * Shows an edit on the control before emitting it, so listeners find it already updated; isOwn
 * accepts only gain messages for this exact position.
 */
#include "MixerCrosspoint.h"

namespace DspForms {

MixerCrosspoint::MixerCrosspoint(int row, int column, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_column(column)
{ }

void MixerCrosspoint::onUiChanged(MixerMessage message)
{
    onChanged(message);
    emit uiChanged(message);
}

bool MixerCrosspoint::isOwn(const MixerMessage &message) const
{
    return message.first.first == m_row && message.first.second == m_column && message.second.first == 0;
}

} // namespace DspForms
