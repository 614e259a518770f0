// The wall controller's targets in other control systems (not the update list of other panels).
#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

namespace Halder {

class DevList;

class DevListEntry : public QObject
{
    Q_OBJECT
public:
    explicit DevListEntry(QObject *parent);

    QString name() const { return m_name; }
    QHostAddress ip() const { return m_ip; }
    QHostAddress asyncIp() const { return m_asyncIp; }
    quint16 port() const { return m_port; }
    int proto() const { return m_proto; }
    quint16 asyncPort() const { return m_asyncPort; }
    int type() const { return m_type; }
    bool valid() const { return m_valid; }
    DevList *list() const { return m_list; }

    void setName(const QString &name);
    void setIp(const QHostAddress &ip);
    void setPort(quint16 port);
    void setProto(int proto);
    void setAsyncIp(const QHostAddress &ip);
    void setAsyncPort(quint16 port);
    void setType(int type);
    void updateValid();

signals:
    void entryChanged(Halder::DevListEntry *entry);
    void nameChanged(const QString &old_name, const QString &new_name);

private:
    friend class DevList;
    template <typename T> void store(T &member, const T &value);

    DevList *m_list;
    bool m_valid = false;
    QString m_name;
    QHostAddress m_ip;
    quint16 m_port = 0;
    int m_proto = 1;
    QHostAddress m_asyncIp;
    quint16 m_asyncPort = 0;
    int m_type = 0;
};

class DevList : public QObject
{
    Q_OBJECT
public:
    explicit DevList(QObject *parent = nullptr);

    int count() const { return m_entries.size(); }
    DevListEntry *entryAt(int index) const { return m_entries.value(index); }
    DevListEntry *findEntry(const QString &name) const;
    QVector<DevListEntry *> entries() const { return m_entries; }
    bool isFull() const { return m_entries.size() >= 4; }
    void clear();
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &object);

public slots:
    void onAddDev(const QString &name);
    void onDelDev(const QString &name);

signals:
    void dataChanged();
    void nameChanged(const QString &old_name, const QString &new_name);

private:
    void join(DevListEntry *entry);
    void cutOff(DevListEntry *entry);

    QVector<DevListEntry *> m_entries;
};

// One "ACK GDI" reply: the 30-byte target record after the reply's third blank. Unlike the
// menu read-back records, its numbers are big-endian. A short record reads zero-filled.
struct TargetRecord
{
    QString name;
    QHostAddress ip;
    quint16 port = 0;
    int proto = 0;
    QHostAddress asyncIp;
    quint16 asyncPort = 0;
    int type = 0;
};
constexpr int targetRecordSize = 30;
TargetRecord decodeTargetRecord(const QByteArray &reply);
// Adds (or overwrites in place) the target the record names, its six fields set in order.
void applyTargetRecord(DevList *list, const TargetRecord &record);

} // namespace Halder
