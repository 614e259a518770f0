#pragma once

#include "OxlenAes67TxStream.h"

#include <QObject>
#include <QVector>

class OxlenAes67TxStreams : public QObject
{
    Q_OBJECT
public:
    explicit OxlenAes67TxStreams(QObject *parent = nullptr);
    ~OxlenAes67TxStreams() override;
    OxlenAes67TxStreams &operator=(const OxlenAes67TxStreams &other);

    // The listed stream of that name, or a new one appended under it; searches every entry.
    OxlenAes67TxStream *streamByName(const QString &name);
    void clear();
    QVector<OxlenAes67TxStream *> streams() const { return m_streams; }
    // Callers index with a byte; more than 255 streams are counted as 255.
    quint8 count() const;
    OxlenAes67TxStream *at(int n) const;

signals:
    void dataChanged();

private:
    void deleteStreams();

    QVector<OxlenAes67TxStream *> m_streams;
};
