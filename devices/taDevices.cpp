/*
 * Keeps an ordered list of device records with look-up by name, MAC address, type and pointer. The
 * indexes are built on demand: a change of membership clears their flags, and a rename is noticed
 * by comparing the counters of taDevice with the count stored at the last build. m_lock guards the
 * list and the indexes, and the methods release it before they emit. Apart from
 * removeDeviceByName(), nothing here deletes a record; whoever takes records out must do that.
 */
#include "taDevices.h"

#include <QStringList>

#include <atomic>

namespace {

// A part that is missing or not a decimal number counts as 0.
quint32 versionPart(const QStringList &parts, int i)
{
    // For "1.2" part 2 is missing, so the text reads as 1.2.0.
    if (i >= parts.size())
        return 0;
    bool ok = false;
    const uint v = parts.at(i).toUInt(&ok, 10);
    return ok ? v : 0;
}

// One sequence for all lists: a number is never reused, whichever list takes it.
std::atomic<quint64> g_membershipChanges { 0 };

} // namespace

taDevices::taDevices(QObject *parent)
    : QObject(parent)
    , m_membership(++g_membershipChanges)
{ }

// Two equal numbers mean that nothing was added or removed in between; a rename does not change
// it.
quint64 taDevices::membership() const
{
    QMutexLocker locker(&m_lock);
    return m_membership;
}

// The caller must hold m_lock. Only the flags are cleared; the index contents stay, and addKeyed()
// relies on that to extend them.
void taDevices::membershipChanged()
{
    m_membership = ++g_membershipChanges;
    m_index[taDevice::NameKey].current = false;
    m_index[taDevice::MacKey].current = false;
    m_membersCurrent = false;
    m_typed.current = false;
}

namespace {
QString keyOf(const taDevice *d, taDevice::KeyKind kind)
{
    return kind == taDevice::NameKey ? d->name() : d->macAddress();
}
} // namespace

// Called with rising positions, so the entries for one key stay in list order.
void taDevices::indexAt(taDevice::KeyKind kind, int position) const
{
    m_index[kind].positions[keyOf(m_devices.at(position), kind)].append(position);
}

// A foreign record is one whose own list is another. Its renames are counted there, so an index
// containing one must follow the total count.
quint64 taDevices::keyChangesSeen(bool foreign, taDevice::KeyKind kind) const
{
    return foreign ? taDevice::keyChanges(kind) : taDevice::keyChangesOf(this, kind);
}

bool taDevices::indexIsCurrent(taDevice::KeyKind kind) const
{
    const KeyIndex &index = m_index[kind];
    return index.current && index.keyChanges == keyChangesSeen(index.foreign, kind);
}

const taDevices::KeyIndex &taDevices::keyIndex(taDevice::KeyKind kind) const
{
    KeyIndex &index = m_index[kind];
    if (indexIsCurrent(kind))
        return index;
    // the counts are read before the records, so a change made meanwhile is not missed
    const quint64 own = keyChangesSeen(false, kind), all = keyChangesSeen(true, kind);
    index.positions.clear();
    index.foreign = false;
    for (int i = 0; i < m_devices.size(); ++i) {
        indexAt(kind, i);
        index.foreign = index.foreign || m_devices.at(i)->deviceList() != this;
    }
    index.keyChanges = index.foreign ? all : own;
    index.current = true;
    return index;
}

// m_lock must be held. With several matches the lowest position wins; position is written only on
// success.
taDevice *taDevices::findKeyed(
    taDevice::KeyKind kind, const QString &key, taDevice::e_dev_type type, int *position) const
{
    const QHash<QString, QVector<int>> &positions = keyIndex(kind).positions;
    const auto it = positions.constFind(key);
    if (it == positions.constEnd())
        return nullptr;
    for (const int i : it.value()) {
        taDevice *d = m_devices.at(i);
        // The key is compared again because a rename in another thread can come after the index
        // was checked.
        if (d->devType() == type && keyOf(d, kind) == key) {
            if (position)
                *position = i;
            return d;
        }
    }
    return nullptr;
}

taDevices::~taDevices() = default;

// True means existing was found and device was not taken, so the caller still owns it.
bool taDevices::addKeyed(taDevice *device, taDevice *existing)
{
    if (existing) {
        emit DevicesChanged();
        return true;
    }
    {
        QMutexLocker locker(&m_lock);
        // Read before setDeviceList() and membershipChanged(), which can make these indexes count
        // as outdated.
        const bool indexed[2] = { indexIsCurrent(taDevice::NameKey),
            indexIsCurrent(taDevice::MacKey) };
        const bool members = m_membersCurrent;
        const bool typed = m_typed.current && m_typed.typeChanges == taDevice::typeChanges();
        device->setDeviceList(this); // from here on its renames are counted as this list's
        m_devices.append(device);
        membershipChanged();
        // Indexes that were current are extended by the one new entry instead of being built again
        // on the next look-up.
        if (members) {
            m_members.insert(device);
            m_membersCurrent = true;
        }
        if (typed) {
            // The new position is the highest, so positions stay in list order.
            if (device->devType() == m_typed.type)
                m_typed.positions.append(m_devices.size() - 1);
            m_typed.current = true;
        }
        for (const taDevice::KeyKind kind : { taDevice::NameKey, taDevice::MacKey }) {
            if (!indexed[kind])
                continue;
            indexAt(kind, m_devices.size() - 1);
            // a record that came from another list bumped that list's count, which this one
            // may share: looked at again on the next look-up then
            m_index[kind].current = true;
        }
    }
    device->setPresent(true);
    emit DevicesChanged();
    return false;
}

bool taDevices::addDeviceByName(taDevice *device, taDevice::e_dev_type type)
{
    if (!device)
        return false;
    // findByName() locks m_lock again in the same thread, so the mutex has to be recursive.
    QMutexLocker locker(&m_lock);
    taDevice *existing = findByName(device->name(), type);
    locker.unlock();
    return addKeyed(device, existing);
}

bool taDevices::addDeviceByMac(taDevice *device, taDevice::e_dev_type type)
{
    if (!device)
        return false;
    QMutexLocker locker(&m_lock);
    taDevice *existing = findByMac(device->macAddress(), type);
    // Released here because addKeyed() emits DevicesChanged, also when nothing is added.
    locker.unlock();
    return addKeyed(device, existing);
}

void taDevices::appendDevices(const taDevices *other)
{
    if (!other || other == this)
        return;
    // Copied before this list is locked, so the two locks are never held together and two lists
    // appending each other cannot deadlock.
    const QVector<taDevice *> entries = other->devices();
    QMutexLocker locker(&m_lock);
    // The entries keep their own list, which makes them foreign here; duplicates are not filtered.
    m_devices += entries;
    membershipChanged();
}

void taDevices::removeDeviceByName(const QString &name, taDevice::e_dev_type type)
{
    QMutexLocker locker(&m_lock);
    int index = -1;
    taDevice *device = findByName(name, type, &index);
    if (!device)
        return;
    // The lock has been held since the look-up, so index still points at this record.
    m_devices.remove(index);
    membershipChanged();
    locker.unlock();
    emit DevicesChanged();
    // Trees and plug-ins may still hold the pointer while the change is delivered.
    device->deleteLater();
}

taDevice *taDevices::findByName(const QString &name, taDevice::e_dev_type type, int *index) const
{
    QMutexLocker locker(&m_lock);
    return findKeyed(taDevice::NameKey, name, type, index);
}

taDevice *taDevices::findByMac(const QString &mac, taDevice::e_dev_type type, int *index) const
{
    QMutexLocker locker(&m_lock);
    return findKeyed(taDevice::MacKey, mac, type, index);
}

taDevice *taDevices::findByAddress(
    const QHostAddress &address, taDevice::e_dev_type type, int *index) const
{
    // Compared as IPv4 numbers, so an IPv4-mapped IPv6 address matches its plain form. Addresses
    // have no index; the list is searched from the start.
    const quint32 wanted = address.toIPv4Address();
    QMutexLocker locker(&m_lock);
    for (int i = 0; i < m_devices.size(); ++i) {
        taDevice *d = m_devices.at(i);
        if (d->devType() == type && d->address().toIPv4Address() == wanted) {
            if (index)
                *index = i;
            return d;
        }
    }
    return nullptr;
}

QVector<taDevice *> taDevices::devices() const
{
    QMutexLocker locker(&m_lock);
    return m_devices;
}

const taDevices::TypeIndex &taDevices::typeIndex(taDevice::e_dev_type type) const
{
    const quint64 changes = taDevice::typeChanges();
    // One type is cached at a time: asking for another type builds the index anew.
    if (m_typed.current && m_typed.type == type && m_typed.typeChanges == changes)
        return m_typed;
    m_typed.type = type;
    m_typed.typeChanges = changes; // read before the records: a change meanwhile is not missed
    m_typed.positions.clear();
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i)->devType() == type)
            m_typed.positions.append(i);
    }
    m_typed.current = true;
    return m_typed;
}

taDevice *taDevices::entryOfType(taDevice::e_dev_type type, int index) const
{
    QMutexLocker locker(&m_lock);
    const QVector<int> &positions = typeIndex(type).positions;
    // index counts records of this type: with types CTRL, DANTE, CTRL, index 1 of CTRL is position
    // 2.
    return index >= 0 && index < positions.size() ? m_devices.at(positions.at(index)) : nullptr;
}

bool taDevices::holds(const taDevice *device) const
{
    QMutexLocker locker(&m_lock);
    if (!m_membersCurrent) {
        m_members.clear();
        for (const taDevice *d : m_devices)
            m_members.insert(d);
        m_membersCurrent = true;
    }
    // Only the pointer value is compared, so device may already have been deleted.
    return device && m_members.contains(device);
}

void taDevices::setDeviceAbsent(const QString &name, taDevice::e_dev_type type)
{
    taDevice *device = findByName(name, type);
    if (!device)
        return;
    device->setPresent(false);
    emit DevicesChanged();
}

void taDevices::setDeviceAbsentByMac(const QString &mac, taDevice::e_dev_type type)
{
    taDevice *device = findByMac(mac, type);
    if (!device)
        return;
    device->setPresent(false);
    emit DevicesChanged();
}

void taDevices::setDeviceAddress(taDevice *device, const QHostAddress &address)
{
    if (!device)
        return;
    device->setAddress(address);
    emit DevicesChanged();
}

taDevices::Withdrawal taDevices::withdrawByMac(const QString &name, const QString &mac,
    taDevice::e_dev_type type, taDevice **record, int *index)
{
    // index is filled in for OtherName as well, not just for MarkedAbsent.
    taDevice *d = findByMac(mac, type, index);
    *record = d;
    if (!d)
        return Withdrawal::NotListed;
    if (d->name() != name)
        return Withdrawal::OtherName;
    setDeviceAbsentByMac(mac, type);
    return Withdrawal::MarkedAbsent;
}

QVector<taDevice *> taDevices::takeAll()
{
    QMutexLocker locker(&m_lock);
    QVector<taDevice *> taken;
    taken.swap(m_devices);
    membershipChanged();
    return taken;
}

taDevice *taDevices::takeFirst()
{
    QMutexLocker locker(&m_lock);
    if (m_devices.isEmpty())
        return nullptr;
    membershipChanged();
    return m_devices.takeFirst();
}

void taDevices::clear()
{
    QMutexLocker locker(&m_lock);
    // Drops the pointers without deleting the records or emitting a signal.
    m_devices.clear();
    membershipChanged();
}

void taDevices::emitDevicesChanged()
{
    emit DevicesChanged();
}

QString taDevices::threePartText(quint32 v)
{
    // Fields of 8, 8 and 16 bits: 0x0205000A gives "V2.5.10".
    return QStringLiteral("V%1.%2.%3").arg(v >> 24).arg((v >> 16) & 0xFF).arg(v & 0xFFFF);
}

QString taDevices::twoPartText(quint32 v)
{
    // Fields of 16 bits each: 0x00010002 gives "V1.2".
    return QStringLiteral("V%1.%2").arg(v >> 16).arg(v & 0xFFFF);
}

quint32 taDevices::threePartVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // Each part is cut to its field: "1.258.3" gives 0x01020003, since 258 & 0xFF is 2. In the
    // first part the shift drops whatever exceeds 8 bits.
    return (versionPart(parts, 0) << 24) | ((versionPart(parts, 1) & 0xFF) << 16)
        | (versionPart(parts, 2) & 0xFFFF);
}

quint32 taDevices::twoPartVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // Further parts are ignored: "1.2.9" gives 0x00010002.
    return (versionPart(parts, 0) << 16) | (versionPart(parts, 1) & 0xFFFF);
}

QString taDevices::versionToString(quint32 v)
{
    return threePartText(v);
}

QString taDevices::shortVersionToString(quint32 v)
{
    return twoPartText(v);
}

quint32 taDevices::versionFromString(const QString &text)
{
    return threePartVersion(text);
}

quint32 taDevices::shortVersionFromString(const QString &text)
{
    return twoPartVersion(text);
}
