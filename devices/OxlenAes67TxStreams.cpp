/*
 * Keeps an owning list of transmit streams, where lookup by name creates a stream that isn't
 * listed yet; clearing or assigning frees the old ones, so pointers handed out earlier go stale.
 */
#include "OxlenAes67TxStreams.h"

OxlenAes67TxStreams::OxlenAes67TxStreams(QObject *parent)
    : QObject(parent)
{ }

OxlenAes67TxStreams::~OxlenAes67TxStreams()
{
    deleteStreams();
}

OxlenAes67TxStreams &OxlenAes67TxStreams::operator=(const OxlenAes67TxStreams &other)
{
    if (&other == this)
        return *this;
    deleteStreams();
    // The copies have no QObject parent, so deleteStreams() is what frees them.
    for (const OxlenAes67TxStream *s : other.m_streams)
        m_streams.append(new OxlenAes67TxStream(*s, nullptr));
    return *this;
}

OxlenAes67TxStream *OxlenAes67TxStreams::streamByName(const QString &name)
{
    for (OxlenAes67TxStream *s : qAsConst(m_streams)) {
        if (s->name() == name) {
            emit dataChanged();
            return s;
        }
    }
    auto *s = new OxlenAes67TxStream(nullptr);
    s->onName(name);
    m_streams.append(s);
    // A new stream has only its name set when this goes out.
    emit dataChanged();
    return s;
}

void OxlenAes67TxStreams::deleteStreams()
{
    while (!m_streams.isEmpty())
        delete m_streams.takeFirst();
}

void OxlenAes67TxStreams::clear()
{
    deleteStreams();
    emit dataChanged();
}

quint8 OxlenAes67TxStreams::count() const
{
    // 300 streams count as 255, so at(255) and beyond give null.
    return quint8(qMin(m_streams.size(), 255));
}

OxlenAes67TxStream *OxlenAes67TxStreams::at(int n) const
{
    return n >= 0 && n < count() ? m_streams.at(n) : nullptr;
}
