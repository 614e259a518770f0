/*
 * Holds channel names, stream defaults and transmit streams, and signals when either channel list
 * is replaced.
 */
#include "OxlenAes67DevData.h"

OxlenAes67DevData::OxlenAes67DevData(QObject *parent)
    : QObject(parent)
{
    m_txStreams.clear();
}

// Copies data only: the QObject parent and connections stay as they were, and this object's
// dataChanged() isn't emitted.
OxlenAes67DevData &OxlenAes67DevData::operator=(const OxlenAes67DevData &o)
{
    if (&o == this)
        return *this;
    m_inputChannels = o.m_inputChannels;
    m_outputChannels = o.m_outputChannels;
    m_streamDefaults = o.m_streamDefaults;
    m_streamDefaultValue = o.m_streamDefaultValue;
    m_streamDefaultFlag = o.m_streamDefaultFlag;
    m_txStreams = o.m_txStreams;
    return *this;
}

quint8 OxlenAes67DevData::streamDefault(int i) const
{
    // Indexes 0 to 6 are valid: with the initial values, 1 gives 34, while 7 is out of range and
    // gives 0.
    return i >= 0 && i < StreamDefaultCount ? m_streamDefaults[size_t(i)] : 0;
}

void OxlenAes67DevData::updateInputChannels(QStringList names)
{
    m_inputChannels = names;
    emit dataChanged();
}

void OxlenAes67DevData::updateOutputChannels(QMap<QString, QString> map)
{
    m_outputChannels = map;
    emit dataChanged();
}
