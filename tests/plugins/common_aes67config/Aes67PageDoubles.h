/*
 * Lets tests run the AES67 page without hardware. PageRig ties a factory, a plug-in, a device list
 * and one device together, and makePage then builds the page over them. What the page queues ends
 * up in the plug-in's two lists, where a test can read it back. In the other direction, the
 * functions in Blocks build the raw bytes a device would send, with multi-byte numbers in
 * big-endian order and unset bytes zero.
 */
#pragma once

// A plug-in and factory double for the AES67 page, and the configuration blocks and status
// datagrams of a device of the analog family, written from the wire layouts.

#include "AES67Device.h"
#include "AES67Stream.h"
#include "AES67_Page.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "taDevices.h"

#include <QtEndian>

class FakeFactory : public TavroPluginFactory
{
public:
    // Plain public fields, so a test can change the counts the overrides report; presets = 0 also
    // turns hasPresets off.
    int rx = 2;
    int tx = 4;
    int presets = 10;
    TavroPlugin *createPlugin(QWidget *) override { return nullptr; }
    QString pluginName() const override { return "Fake"; }
    QString pluginVersion() const override { return "1.0"; }
    QString manufacturerId() const override { return "VelmarT"; }
    QString manufacturerName() const override { return "Velmar Dude"; }
    QString productId() const override { return "16"; }
    QStringList modelIds() const override { return {}; }
    void initPlugin(TavroPlugin *, taDevices *, taDevice *) override { }
    QStringList modelNames() const override { return { "Fakemodel" }; }
    QPixmap pluginImage() const override { return {}; }
    bool hasPresets() const override { return presets > 0; }
    int presetCount() const override { return presets; }
    QString minMcuVersion() const override { return "1.0"; }
    int pluginKind() const override { return 0; }
    int aes67RxChannelCount() const override { return rx; }
    int aes67TxChannelCount() const override { return tx; }
    QString minFeatureVersion() const override { return "NA"; }
};

// Records what the page queues; with wire set, the framework's own engine also sends the
// AES67 messages (ASCII commands are only recorded).
class FakePlugin : public TavroPlugin
{
public:
    bool wire = false;
    QList<QByteArray> aes67;
    QList<QByteArray> ascii;
    QWidget *mainWindow() override { return nullptr; }
    bool checkSnapshotInfo(QByteArray) override { return false; }
    void recvSnapshotData(QByteArray &) override { }
    void sendSnapshotData(QByteArray) override { }
    // The message is recorded before it is passed on, so the list is filled whether or not wire is
    // set.
    void queueAES67Set(QString dev, QByteArray m) override
    {
        aes67 << m;
        if (wire)
            TavroPlugin::queueAES67Set(dev, m);
    }
    void queueAsciiSet(QString dev, QByteArray m, bool changed) override
    {
        Q_UNUSED(dev);
        Q_UNUSED(changed);
        ascii << m;
    }
    // Gives the first byte of each recorded AES67 message in queue order, so a test can compare a
    // sequence without the payloads. A recorded message must hold at least one byte.
    QList<quint8> opcodes() const
    {
        QList<quint8> out;
        for (const QByteArray &m : aes67)
            out << quint8(m.at(0));
        return out;
    }
};

// A bound device, the host's list of it and its streams, and the page over them.
struct PageRig
{
    FakeFactory factory;
    FakePlugin plugin;
    taDevices list;
    AES67Device *dev = nullptr;
    QWidget holder;
    AES67_Page *page = nullptr;

    // Leaves the page unbuilt, so a test can still change the factory counts or add streams before
    // makePage.
    PageRig(const QString &name, const QHostAddress &address)
    {
        dev = new AES67Device(&list);
        dev->setName(name);
        dev->setAddress(address);
        list.addDeviceByName(dev, taDevice::DEV_TYPE_AES67);
        dev->setPresent(true);
        plugin.setFactory(&factory);
        plugin.setDevice(dev);
        plugin.setDevices(&list);
    }
    // The destructor body runs before members are destroyed, so the page goes while the holder,
    // plug-in and list it was built on still exist. Without makePage the pointer is null, which
    // delete accepts.
    ~PageRig() { delete page; }

    void makePage()
    {
        page = new AES67_Page(&holder, &plugin);
        page->resize(826, 420);
        page->show();
    }

    // Name, address and SDP are set before the stream enters the list, and it is marked present
    // last. The SDP map goes from a line's letter to the values of those lines.
    AES67Stream *addStream(
        const QString &name, const QHostAddress &from, const QMap<char, QStringList> &sdp)
    {
        auto *s = new AES67Stream(&list);
        s->setName(name);
        s->setAddress(from);
        s->setSdp(sdp);
        list.addDeviceByName(s, taDevice::DEV_TYPE_AES67_STREAM);
        s->setPresent(true);
        return s;
    }
};

namespace Blocks {

// Overwrites two bytes without a bounds check: at + 2 must not exceed the size. For example, 5005
// is stored as 13 8D.
inline void put16(QByteArray &d, int at, quint16 v)
{
    qToBigEndian(v, reinterpret_cast<uchar *>(d.data() + at));
}

inline void put32(QByteArray &d, int at, quint32 v)
{
    qToBigEndian(v, reinterpret_cast<uchar *>(d.data() + at));
}

// Starts a block of size zero bytes: the block number goes in byte 3 and the serial in bytes 4 to
// 7, so size must be at least 8.
inline QByteArray head(int block, int size, quint32 serial)
{
    QByteArray d(size, '\0');
    d[1] = 3;
    d[2] = 2;
    d[3] = char(block);
    put32(d, 4, serial);
    return d;
}

struct Block0
{
    quint8 ptp10 = 7, domain = 3, priority1 = 128, priority2 = 129, audio = 34, ptp = 46;
    // The top bit is the on flag and the rest is the frequency: 1000 Hz switched on is 0x83E8.
    quint16 tone = 0x8000 | 1000;
    qint8 toneDb = -6;
    quint32 meterAddress = 0xEF010101;
    quint16 meterPort = 5005;
    quint32 meterOn = 0;
};

inline QByteArray block0(const Block0 &b, quint32 serial = 1)
{
    QByteArray d = head(0, 96, serial);
    d[10] = char(b.ptp10);
    d[11] = char(b.domain);
    d[12] = char(b.priority1);
    d[13] = char(b.priority2);
    d[14] = char(b.audio);
    d[15] = char(b.ptp);
    // The word sits at an odd offset, which is fine because qToBigEndian writes to unaligned
    // memory.
    put16(d, 17, b.tone);
    d[19] = char(b.toneDb);
    put32(d, 80, b.meterAddress);
    put16(d, 84, b.meterPort);
    put32(d, 92, b.meterOn);
    return d;
}

struct Stream
{
    QByteArray name;
    QByteArray name2;
    quint32 address = 0;
    quint16 port = 5004;
    quint8 payloadType = 96, width = 24;
    quint32 rate = 48000;
    quint8 channels = 2, channel = 0, offset = 0;
};

// Appends one 96-byte record per stream to an 8-byte head, so two streams give 200 bytes. The name
// must fit in 32 bytes, or the second name at offset 32 overwrites its end.
inline QByteArray streams(int block, const QList<Stream> &list, quint32 serial = 1)
{
    QByteArray d = head(block, 8, serial);
    for (const Stream &s : list) {
        QByteArray r(96, '\0');
        r.replace(0, s.name.size(), s.name);
        r.replace(32, s.name2.size(), s.name2);
        put32(r, 68, s.address);
        put16(r, 72, s.port);
        r[74] = char(s.payloadType);
        r[75] = char(s.width);
        put32(r, 76, s.rate);
        r[80] = char(s.channels);
        r[81] = char(s.channel);
        r[82] = char(s.offset);
        d += r;
    }
    return d;
}

// Source table words {stream, channel}, TX channel map 0 and the RX slot table.
inline QByteArray block4(const QList<quint16> &sources, const QByteArray &map0,
    const QByteArray &slotBytes, quint32 serial = 1)
{
    QByteArray d = head(4, 140, serial);
    // The 32 two-byte words fill bytes 8 to 71, right up to the map at 72; further sources are
    // ignored.
    for (int i = 0; i < sources.size() && i < 32; ++i)
        put16(d, 8 + 2 * i, sources.at(i));
    // The length replaced equals the length inserted, so the block stays at 140 bytes, and a short
    // table leaves zeros behind it.
    d.replace(72, qMin(8, map0.size()), map0.left(8));
    d.replace(136, qMin(4, slotBytes.size()), slotBytes.left(4));
    return d;
}

} // namespace Blocks
