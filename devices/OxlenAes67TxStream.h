/*
 * Declares one transmit stream: its name, channel vector, multicast address and multicast switch.
 */
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QVector>

class OxlenAes67TxStream : public QObject
{
    Q_OBJECT
public:
    explicit OxlenAes67TxStream(QObject *parent = nullptr);
    // QObject can't be copied, so this builds a fresh object under the given parent and takes over
    // only the stream's fields.
    OxlenAes67TxStream(const OxlenAes67TxStream &other, QObject *parent = nullptr);
    OxlenAes67TxStream &operator=(const OxlenAes67TxStream &other);

    QString name() const { return m_name; }
    quint8 numChannels() const { return m_numChannels; }
    QVector<quint8> channels() const { return m_channels; }
    QHostAddress multicastAddr() const { return m_multicastAddr; }
    bool multicastEnable() const { return m_multicastEnable; }

signals:
    void dataChanged();

public slots:
    void onName(QString name);
    // Resets every channel to 0, so call it before filling them in.
    void onNumChannels(uchar num);
    // An index outside the channel vector changes nothing.
    void onChannel(uchar chan, uchar idx);
    // Takes the vector at whatever length it has; numChannels() keeps its value.
    void onChannel(QVector<quint8> chans);
    void onMulticastAddr(QHostAddress addr);
    void onMulticastEnable(bool en);

private:
    QString m_name;
    quint8 m_numChannels = 0;
    QVector<quint8> m_channels;
    QHostAddress m_multicastAddr;
    bool m_multicastEnable = false;
};
