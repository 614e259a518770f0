/*
 * Plain value for one discovered service instance: its type, label, host, port and TXT attributes.
 * Browser fills one from SRV and TXT records and compares it with the last one it reported.
 */
#ifndef QMDNSENGINE_SERVICE_H
#define QMDNSENGINE_SERVICE_H

#include <QByteArray>
#include <QMap>
#include <QMetaType>

namespace QMdnsEngine {

class Service
{
public:
    // type and hostname in presentation form ("_x._udp.local.", "host.local."); name is the
    // instance label as published (no escapes).
    QByteArray type() const { return m_type; }
    void setType(const QByteArray &type) { m_type = type; }
    QByteArray name() const { return m_name; }
    void setName(const QByteArray &name) { m_name = name; }
    QByteArray hostname() const { return m_hostname; }
    void setHostname(const QByteArray &hostname) { m_hostname = hostname; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    QMap<QByteArray, QByteArray> attributes() const { return m_attributes; }
    void setAttributes(const QMap<QByteArray, QByteArray> &attributes) { m_attributes = attributes; }
    // A key added twice keeps the later value. Keys are compared byte for byte, so "A" and "a" are
    // separate entries.
    void addAttribute(const QByteArray &key, const QByteArray &value) { m_attributes.insert(key, value); }

    bool operator==(const Service &other) const;
    bool operator!=(const Service &other) const { return !(*this == other); }

private:
    QByteArray m_type;
    QByteArray m_name;
    QByteArray m_hostname;
    quint16 m_port = 0;
    QMap<QByteArray, QByteArray> m_attributes;
};

} // namespace QMdnsEngine

// Lets QVariant and queued signal connections carry a Service.
Q_DECLARE_METATYPE(QMdnsEngine::Service)

#endif
