/*
 * Declares a record of channel names, stream defaults and transmit streams. The channel getters
 * return copies, while txStreams() hands out the record's own list to edit in place. The two
 * update slots replace a channel list whole and emit dataChanged().
 */
#pragma once

#include "OxlenAes67TxStreams.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <array>

class OxlenAes67DevData : public QObject
{
    Q_OBJECT
public:
    static constexpr int StreamDefaultCount = 7;

    explicit OxlenAes67DevData(QObject *parent = nullptr);
    OxlenAes67DevData &operator=(const OxlenAes67DevData &other);

    // Points at a member, so it must not be deleted or kept longer than this object.
    OxlenAes67TxStreams *txStreams() { return &m_txStreams; }
    const OxlenAes67TxStreams *txStreams() const { return &m_txStreams; }
    QStringList inputChannels() const { return m_inputChannels; }
    QMap<QString, QString> outputChannels() const { return m_outputChannels; }
    // Stream defaults carried unchanged for the configuration pages.
    quint8 streamDefault(int i) const;
    quint32 streamDefaultValue() const { return m_streamDefaultValue; }
    quint8 streamDefaultFlag() const { return m_streamDefaultFlag; }

signals:
    // Changes made through txStreams() don't raise this; that object has its own signal.
    void dataChanged();

public slots:
    void updateInputChannels(QStringList names);
    void updateOutputChannels(QMap<QString, QString> map);

private:
    QStringList m_inputChannels;
    QMap<QString, QString> m_outputChannels;
    // No setter exists for these; only assignment from another record changes them.
    std::array<quint8, StreamDefaultCount> m_streamDefaults { { 0, 34, 46, 0, 254, 128, 1 } };
    quint32 m_streamDefaultValue = 1000;
    quint8 m_streamDefaultFlag = 0;
    OxlenAes67TxStreams m_txStreams;
};
