/*
 * Keeps the named targets of the wall controller and converts them from binary device replies and
 * to and from JSON. Each setter of an entry stores its value, recomputes validity and signals;
 * join links those signals to the list, so a field change surfaces as DevList::dataChanged. A
 * device reply goes through decodeTargetRecord and applyTargetRecord into the same setters.
 * Entries leave the list through cutOff before they are deleted.
 */
#include "HalderDevList.h"

#include <QJsonArray>
#include <QtEndian>

#include <utility>

namespace Halder {

// With a parent that is not a DevList the cast gives null, and updateValid then skips its direct
// report to the list.
DevListEntry::DevListEntry(QObject *parent) : QObject(parent), m_list(qobject_cast<DevList *>(parent)) { }

void DevListEntry::setName(const QString &name)
{
    // Emitted before m_name changes, so a slot that calls name() still sees the old name. Going
    // from empty to "A", or from "A" to empty, is no rename; "A" to "B" is.
    if (!name.isEmpty() && !m_name.isEmpty() && name != m_name)
        emit nameChanged(m_name, name);
    m_name = name;
    updateValid();
    emit entryChanged(this);
}

template <typename T> void DevListEntry::store(T &member, const T &value)
{
    // The old value is not compared, so storing an equal value signals too.
    member = value;
    updateValid();
    emit entryChanged(this);
}

void DevListEntry::setIp(const QHostAddress &ip) { store(m_ip, ip); }
void DevListEntry::setPort(quint16 port) { store(m_port, port); }
void DevListEntry::setProto(int proto) { store(m_proto, proto); }
void DevListEntry::setAsyncIp(const QHostAddress &ip) { store(m_asyncIp, ip); }
void DevListEntry::setAsyncPort(quint16 port) { store(m_asyncPort, port); }
void DevListEntry::setType(int type) { store(m_type, type); }

void DevListEntry::updateValid()
{
    // Only the control address and port decide validity; an entry without name or async address
    // can be valid.
    m_valid = !m_ip.isNull() && m_port != 0;
    if (m_valid && m_list)
        emit m_list->dataChanged();
    emit entryChanged(this);
}

// ---------------------------------------------------------------------------------------------

DevList::DevList(QObject *parent) : QObject(parent) { }

// The last of several entries of one name: a menu file may hold duplicates.
DevListEntry *DevList::findEntry(const QString &name) const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if ((*it)->name() == name)
            return *it;
    return nullptr;
}

void DevList::join(DevListEntry *entry)
{
    connect(entry, &DevListEntry::nameChanged, this, &DevList::nameChanged);
    connect(entry, &DevListEntry::entryChanged, this, &DevList::dataChanged);
}

// A removed entry no longer speaks for the list, neither through its signals nor directly.
void DevList::cutOff(DevListEntry *entry)
{
    disconnect(entry, nullptr, this, nullptr);
    entry->m_list = nullptr;
}

// Removed entries are cut off at once and deleted after the change has been told, so a view
// that holds one until it rebuilds never reads a freed entry.
void DevList::clear()
{
    // The member is emptied first, so a slot that runs on dataChanged already finds no entries.
    const QVector<DevListEntry *> gone = std::exchange(m_entries, {});
    for (DevListEntry *e : gone)
        cutOff(e);
    emit dataChanged();
    for (DevListEntry *e : gone)
        e->deleteLater();
}

void DevList::onAddDev(const QString &name)
{
    // A known name keeps its entry and all its fields, and no signal is sent.
    if (findEntry(name))
        return;
    auto *e = new DevListEntry(this);
    join(e);
    e->setName(name);
    m_entries.append(e);
    // The signals from setName went out before the entry was in m_entries; this one lets listeners
    // find it.
    emit dataChanged();
}

void DevList::onDelDev(const QString &name)
{
    DevListEntry *e = findEntry(name);
    if (e) {
        cutOff(e);
        // Removes by pointer, so earlier entries with the same name stay.
        m_entries.removeOne(e);
    }
    emit dataChanged();
    if (e)
        e->deleteLater();
}

namespace {

QString addressText(const QHostAddress &a) { return a.isNull() ? QString() : a.toString(); }

// Ports travel as decimal text; anything else (a JSON number among them) reads as 0.
quint16 portFrom(const QJsonValue &v) { return quint16(v.toString().toLongLong() & 0xFFFF); }

// Accepts whole JSON numbers in int range: 3.0 gives 3, while 3.5, 1e10 and the text "3" give 0.
int integralOr0(const QJsonValue &v)
{
    const double d = v.toDouble();
    // The range first: converting a double outside int is undefined.
    return v.isDouble() && d >= -2147483648.0 && d <= 2147483647.0 && d == double(int(d)) ? int(d) : 0;
}

} // namespace

// A null address is written as empty text and a port as decimal text, the forms that fromJson
// reads back.
QJsonObject DevList::toJson() const
{
    QJsonArray entries;
    for (const DevListEntry *e : m_entries) {
        QJsonObject o;
        o.insert(QStringLiteral("async_ip"), addressText(e->asyncIp()));
        o.insert(QStringLiteral("async_port"), QString::number(e->asyncPort()));
        o.insert(QStringLiteral("ip"), addressText(e->ip()));
        o.insert(QStringLiteral("name"), e->name());
        o.insert(QStringLiteral("port"), QString::number(e->port()));
        o.insert(QStringLiteral("proto"), e->proto());
        o.insert(QStringLiteral("type"), e->type());
        entries.append(o);
    }
    QJsonObject list;
    list.insert(QStringLiteral("entries"), entries);
    return list;
}

void DevList::fromJson(const QJsonObject &object)
{
    clear();
    for (const QJsonValue &v : object.value(QLatin1String("entries")).toArray()) {
        const QJsonObject o = v.toObject();
        auto *e = new DevListEntry(this);
        e->setName(o.value(QLatin1String("name")).toString());
        e->setType(integralOr0(o.value(QLatin1String("type"))));
        e->setIp(QHostAddress(o.value(QLatin1String("ip")).toString()));
        e->setPort(portFrom(o.value(QLatin1String("port"))));
        e->setProto(integralOr0(o.value(QLatin1String("proto"))));
        e->setAsyncIp(QHostAddress(o.value(QLatin1String("async_ip")).toString()));
        e->setAsyncPort(portFrom(o.value(QLatin1String("async_port"))));
        // Joined after the fields are filled, so their entryChanged signals do not pass through
        // the list; updateValid still reports directly once address and port are set.
        join(e);
        m_entries.append(e);
    }
    emit dataChanged();
}

// ---------------------------------------------------------------------------------------------

TargetRecord decodeTargetRecord(const QByteArray &reply)
{
    int start = 0;
    // Steps past three blanks: in "ACK GDI 0 " they sit at 3, 7 and 9, so the record starts at 10.
    // A missing blank leaves start at -1.
    for (int blanks = 0; blanks < 3 && start >= 0; ++blanks) {
        start = reply.indexOf(' ', start);
        if (start >= 0)
            ++start;
    }
    QByteArray r = start < 0 ? QByteArray() : reply.mid(start, targetRecordSize);
    // Padding to 30 bytes keeps the fixed offsets below in range; with no record at all the name
    // comes out empty.
    r.append(QByteArray(targetRecordSize - r.size(), '\0'));
    const auto *b = reinterpret_cast<const uchar *>(r.constData());
    TargetRecord t;
    // A name that fills all 16 bytes has no terminator.
    const int nameEnd = r.left(16).indexOf('\0');
    t.name = QString::fromLatin1(r.constData(), nameEnd < 0 ? 16 : nameEnd);
    const quint32 ip = qFromBigEndian<quint32>(b + 16);
    t.ip = ip ? QHostAddress(ip) : QHostAddress();
    t.port = qFromBigEndian<quint16>(b + 20);
    t.proto = b[22];
    // The one-byte field at 22 puts this number on an odd offset; qFromBigEndian reads from
    // unaligned memory.
    const quint32 asyncIp = qFromBigEndian<quint32>(b + 23);
    t.asyncIp = asyncIp ? QHostAddress(asyncIp) : QHostAddress();
    t.asyncPort = qFromBigEndian<quint16>(b + 27);
    t.type = b[29];
    return t;
}

void applyTargetRecord(DevList *list, const TargetRecord &record)
{
    list->onAddDev(record.name);
    DevListEntry *e = list->findEntry(record.name);
    if (!e)
        return;
    e->setIp(record.ip);
    e->setPort(record.port);
    e->setProto(record.proto);
    e->setAsyncIp(record.asyncIp);
    e->setAsyncPort(record.asyncPort);
    e->setType(record.type);
}

} // namespace Halder
