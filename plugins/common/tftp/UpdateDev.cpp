#include "UpdateDev.h"

UpdateDev::UpdateDev(QObject *parent)
    : QObject(parent)
{
}

void UpdateDev::setBlockProgress(int block)
{
    // Without a block count there is nothing to measure against: an empty bar.
    m_progress = m_total == 0 ? -1 : int(double(block) / m_total * 100);
}
