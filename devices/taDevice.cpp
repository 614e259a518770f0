/*
 * Holds the data of one device and counts the changes that can make a list's look-up index
 * outdated. Setters store a value and mostly emit DataChanged; those for name and MAC address also
 * raise counters shared by the whole program, in total and per list. A list remembers the count
 * its index was built at and compares it on the next look-up, so records need not call the list.
 */
#include "taDevice.h"

#include <atomic>

namespace {
// NameKey is bit 0 and MacKey bit 1, so both make 3.
constexpr unsigned BothKeys = (1u << taDevice::NameKey) | (1u << taDevice::MacKey);
std::atomic<quint64> g_keyChanges[2] {};
std::atomic<quint64> g_typeChanges { 0 };
// One count per own list and key, by the list's address; two lists sharing one only look again
// more often. The address is never followed: a list may be gone while records still name it.
constexpr size_t ListSlots = 64;
std::atomic<quint64> g_listKeyChanges[2][ListSlots] {};
std::atomic<quint64> &listSlot(const taDevices *list, taDevice::KeyKind kind)
{
    // Drops the low four address bits, then takes the rest modulo 64: lists at 0x1000 and 0x1010
    // get slots 0 and 1, one at 0x1400 gets slot 0 again.
    return g_listKeyChanges[kind][(quintptr(list) >> 4) % ListSlots];
}
} // namespace

quint64 taDevice::keyChanges(KeyKind kind)
{
    return g_keyChanges[kind].load(std::memory_order_acquire);
}

quint64 taDevice::keyChangesOf(const taDevices *list, KeyKind kind)
{
    return listSlot(list, kind).load(std::memory_order_acquire);
}

quint64 taDevice::typeChanges()
{
    return g_typeChanges.load(std::memory_order_acquire);
}

void taDevice::typeChanged()
{
    if (m_listed || m_deviceList)
        g_typeChanges.fetch_add(1, std::memory_order_acq_rel);
}

void taDevice::keysChanged(unsigned kinds)
{
    // A record no list ever held is looked for by no index.
    if (!m_listed && !m_deviceList)
        return;
    for (const KeyKind kind : { NameKey, MacKey }) {
        if (!(kinds & (1u << kind)))
            continue;
        g_keyChanges[kind].fetch_add(1, std::memory_order_acq_rel);
        if (m_deviceList)
            listSlot(m_deviceList, kind).fetch_add(1, std::memory_order_acq_rel);
    }
}

taDevice::taDevice(QObject *parent)
    : QObject(parent)
{ }

taDevice::taDevice(const taDevice &other, QObject *parent)
    : QObject(parent)
{
    copyFields(other);
}

// Null or the record itself changes nothing. No signal is emitted for the copied values.
taDevice *taDevice::copyFrom(const taDevice *other)
{
    if (other && other != this)
        copyFields(*other);
    return this;
}

void taDevice::copyFields(const taDevice &other)
{
    const unsigned rekeyed = (m_name != other.m_name ? 1u << NameKey : 0u)
        | (m_macAddress != other.m_macAddress ? 1u << MacKey : 0u);
    // Counted before m_deviceList changes, because keysChanged() raises the count of the list the
    // record names at that moment.
    if (m_deviceList != other.m_deviceList)
        keysChanged(BothKeys); // the list it leaves must look again
    else if (rekeyed)
        keysChanged(rekeyed);
    m_deviceList = other.m_deviceList;
    // Once true it stays true, as other lists may still hold the record after its own list
    // changed.
    m_listed = m_listed || other.m_listed || other.m_deviceList;
    if (m_type != other.m_type)
        typeChanged();
    m_type = other.m_type;
    m_present = other.m_present;
    m_name = other.m_name;
    m_model = other.m_model;
    m_address = other.m_address;
    m_macAddress = other.m_macAddress;
    m_manufacturer = other.m_manufacturer;
    m_productId = other.m_productId;
    m_firmwareVersion = other.m_firmwareVersion;
    m_mcuVersion = other.m_mcuVersion;
    m_pluginFactory = other.m_pluginFactory;
    m_paramLock = other.m_paramLock;
    // Counted again after the fields are written: an index built between the first count and the
    // new values is outdated too, and the new list is told.
    if (rekeyed)
        keysChanged(rekeyed);
}

void taDevice::setDeviceList(taDevices *list)
{
    // The list it leaves counted it as its own: it must look again.
    if (m_deviceList && m_deviceList != list)
        keysChanged(BothKeys);
    m_deviceList = list;
    m_listed = m_listed || list;
}

void taDevice::setDevType(e_dev_type type)
{
    if (m_type != type)
        typeChanged();
    m_type = type;
    emit DataChanged();
}

void taDevice::setPresent(bool present)
{
    m_present = present;
    emitPresenceChanged();
}

void taDevice::setName(const QString &name)
{
    if (m_name != name) {
        // Stored before it is counted, so whoever sees the new count also finds the new name. An
        // equal name counts nothing but still emits DataChanged.
        m_name = name;
        keysChanged(1u << NameKey);
    }
    emit DataChanged();
}

void taDevice::setModel(const QString &model)
{
    m_model = model;
}

void taDevice::setAddress(const QHostAddress &address)
{
    m_address = address;
    emit DataChanged();
}

void taDevice::setMacAddress(const QString &mac)
{
    if (m_macAddress != mac) {
        m_macAddress = mac;
        keysChanged(1u << MacKey);
    }
    emit DataChanged();
}

void taDevice::setManufacturer(const QString &manufacturer)
{
    m_manufacturer = manufacturer;
    emit DataChanged();
}

void taDevice::setProductId(quint32 id)
{
    m_productId = id;
    emit DataChanged();
}

void taDevice::setFirmwareVersion(quint32 version)
{
    m_firmwareVersion = version;
    emit DataChanged();
}

void taDevice::setMcuVersion(quint32 version)
{
    m_mcuVersion = version;
    emit DataChanged();
}

void taDevice::setPluginFactory(TavroPluginFactory *factory)
{
    m_pluginFactory = factory;
    emit DataChanged();
}

void taDevice::setParamLock(bool locked)
{
    m_paramLock = locked;
    emit DataChanged();
}

void taDevice::emitPresenceChanged()
{
    emit PresenceChanged();
}

void taDevice::emitDataChanged()
{
    emit DataChanged();
}
