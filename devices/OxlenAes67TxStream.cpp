/*
 * Stores the settings of one transmit stream, which the slots set one at a time and assignment
 * copies whole.
 */
#include "OxlenAes67TxStream.h"

OxlenAes67TxStream::OxlenAes67TxStream(QObject *parent)
    : QObject(parent)
{ }

OxlenAes67TxStream::OxlenAes67TxStream(const OxlenAes67TxStream &other, QObject *parent)
    : QObject(parent)
{
    *this = other;
}

// The QObject parent isn't copied; the target keeps its own.
OxlenAes67TxStream &OxlenAes67TxStream::operator=(const OxlenAes67TxStream &o)
{
    m_name = o.m_name;
    m_numChannels = o.m_numChannels;
    m_channels = o.m_channels;
    m_multicastAddr = o.m_multicastAddr;
    m_multicastEnable = o.m_multicastEnable;
    return *this;
}

void OxlenAes67TxStream::onName(QString name)
{
    m_name = name;
}

void OxlenAes67TxStream::onNumChannels(uchar num)
{
    m_numChannels = num;
    // Starts again from zeros, so the count must be set before single channels: after
    // onNumChannels(2), index 1 is accepted and index 2 ignored.
    m_channels = QVector<quint8>(num, 0);
}

void OxlenAes67TxStream::onChannel(uchar chan, uchar idx)
{
    if (idx < m_channels.size())
        m_channels[idx] = chan;
}

void OxlenAes67TxStream::onChannel(QVector<quint8> chans)
{
    m_channels = chans;
}

void OxlenAes67TxStream::onMulticastAddr(QHostAddress addr)
{
    m_multicastAddr = addr;
}

void OxlenAes67TxStream::onMulticastEnable(bool en)
{
    m_multicastEnable = en;
}
