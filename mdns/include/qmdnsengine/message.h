/*
 * Holds one DNS message as plain values: the peer's address and port, the header fields, and the
 * questions and records in the order they were added. Setters check nothing and do not affect one
 * another, so adding a record does not turn a message into a response; setResponse() does.
 */
#ifndef QMDNSENGINE_MESSAGE_H
#define QMDNSENGINE_MESSAGE_H

#include <QHostAddress>
#include <QList>
#include <QMetaType>

#include "query.h"
#include "record.h"

namespace QMdnsEngine {

// A DNS message; the answer, authority and additional sections are kept together in records().
class Message
{
public:
    QHostAddress address() const { return m_address; }
    void setAddress(const QHostAddress &address) { m_address = address; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    quint16 transactionId() const { return m_transactionId; }
    void setTransactionId(quint16 id) { m_transactionId = id; }
    bool isResponse() const { return m_isResponse; }
    void setResponse(bool response) { m_isResponse = response; }
    bool isTruncated() const { return m_isTruncated; }
    void setTruncated(bool truncated) { m_isTruncated = truncated; }
    // OS index of the interface the message arrived on (0 when not known)
    int interfaceIndex() const { return m_interfaceIndex; }
    void setInterfaceIndex(int index) { m_interfaceIndex = index; }

    // Returns the list by value, so changing the result leaves the message as it was; addQuery()
    // is the way to extend it.
    QList<Query> queries() const { return m_queries; }
    void addQuery(const Query &query) { m_queries.append(query); }
    QList<Record> records() const { return m_records; }
    void addRecord(const Record &record) { m_records.append(record); }

private:
    QHostAddress m_address;
    quint16 m_port = 0;
    quint16 m_transactionId = 0;
    bool m_isResponse = false;
    bool m_isTruncated = false;
    int m_interfaceIndex = 0;
    QList<Query> m_queries;
    QList<Record> m_records;
};

} // namespace QMdnsEngine

// Lets a QVariant hold a Message; it has to stand outside the namespace, at global scope.
Q_DECLARE_METATYPE(QMdnsEngine::Message)

#endif
