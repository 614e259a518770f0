/*
 * Answers local programs over UDP on the loopback address and carries their commands to named
 * devices on the network. readRequests passes datagrams to handle, which checks the head, finds
 * the client by its port and picks the handler; a program has to connect before its other requests
 * are served. Commands leave through a second socket, m_relay, and control notes in m_relays who
 * is waiting. readReplies uses those notes to turn a device's answer into an event for the waiting
 * clients. The agreed protocol version of a client decides the layout of what it is sent.
 */
#include "ConmonServer.h"

#include "DeviceDirectory.h"
#include "Wire.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

extern "C" {
#include <dante/conmon_client.h>
#include <dante/conmon_message.h>
}

namespace {

// These share one field of the head with requests, which carry 0. handle ignores anything else in
// the low 12 bits, so the server never answers an answer.
enum Status : quint16 {
    Request = 0,
    Response = 1,
    Event = 2,
    InvalidVersion = 3,
    InvalidSize = 4,
    InvalidData = 7,
    InternalError = 8,
    NotSupported = 9,
    InvalidState = 11,
    NotFound = 13,
};

enum Opcode : quint16 {
    Keepalive = 0x0000,
    Connect = 0x0100,
    Disconnect = 0x0101,
    Register = 0x0300,
    Unregister = 0x0301,
    Subscribe = 0x0310,
    Unsubscribe = 0x0311,
    ClearRemote = 0x0330,
    Control = 0x0400,
    InterfacesChanged = 0x0500,
    MonitoringNamed = 0x0511,
};

constexpr int headSize = 10;
constexpr int nameSize = CONMON_CLIENT_NAME_LENGTH;
constexpr int textSize = CONMON_DEVICE_TEXT_LENGTH;
constexpr int connectFixed = 324;
constexpr int oldEntrySize = 88;
constexpr int controlNamedHead = 52; // the conmon message of a named-device control message
constexpr int monitoringNamedHead = 48;
constexpr quint16 serverProtocol = CONMON_LOCAL_PROTOCOL_VERSION;
// The services version the program was built against.
constexpr quint8 versionMajor = 4, versionMinor = 0;
constexpr quint16 versionBuild = 3;
constexpr quint16 channelStatus = CONMON_CHANNEL_TYPE_STATUS;
constexpr quint16 otherDevices = CONMON_CHANNEL_DIRECTION_RX;
constexpr int maxClients = 64;

// Returns the whole message, zeroed, with only the first ten bytes filled; the length includes the
// head. Callers put their body at headSize, and bytes they leave alone go out as zero.
QByteArray head(quint16 version, int length, quint16 seq, quint16 opcode, quint16 status)
{
    QByteArray b(length, '\0');
    wire::putLe16(b, 0, version);
    wire::putLe16(b, 2, quint16(length));
    wire::putLe16(b, 4, seq);
    wire::putLe16(b, 6, opcode);
    wire::putLe16(b, 8, status);
    return b;
}

// The 88-byte interface entry of protocol versions below 0x1200: MAC, index at 64, IPv4 at 80.
QByteArray oldEntry(const HostInterface &i)
{
    QByteArray e(oldEntrySize, '\0');
    wire::putBytes(e, 0, i.mac, 6);
    wire::putLe32(e, 64, uint32_t(i.index));
    // Takes the IPv4 address from where the newer entry layout keeps it, at bytes 20 to 23, so
    // both layouts carry it in the same byte order.
    wire::putBytes(e, 80, hostinterfaces::serverEntry(i).mid(20, 4), 4);
    return e;
}

bool fromLoopback(const QHostAddress &address)
{
    return address.isEqual(QHostAddress(QHostAddress::LocalHost),
                           QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace

ConmonServer::ConmonServer(DeviceDirectory *devices, std::function<qint64()> now, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
    , m_now(std::move(now))
    , m_socket(new QUdpSocket(this))
    , m_relay(new QUdpSocket(this))
    , m_ownId(8, '\0')
{
    connect(m_socket, &QUdpSocket::readyRead, this, &ConmonServer::readRequests);
    connect(m_relay, &QUdpSocket::readyRead, this, &ConmonServer::readReplies);
}

bool ConmonServer::listen(quint16 port)
{
    if (!m_socket->bind(QHostAddress(QHostAddress::LocalHost), port))
        return false;
    // Must follow the bind: before it Qt has no socket on which the option could be set.
    setReceiveBuffer(m_socket);
    return true;
}

// A program discovering a thousand devices may ask of each at once, and they may all answer at
// once: a socket of the system's default size holds a few hundred datagrams (the system caps
// what is asked at net.core.rmem_max).
void ConmonServer::setReceiveBuffer(QUdpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
}

void ConmonServer::bindRelay()
{
    // Command datagrams leave from the Dante interface's own address, on a port the system
    // chooses; without an interface nothing is relayed.
    m_relay->close();
    // Replies still awaited would come to the old port, which is now closed, so the notes about
    // them are of no more use.
    m_relays.clear();
    if (!m_interfaces.isEmpty() && !m_interfaces.first().address.isNull()
        && m_relay->bind(m_interfaces.first().address, 0))
        setReceiveBuffer(m_relay);
}

quint16 ConmonServer::port() const
{
    return m_socket->localPort();
}

void ConmonServer::setOwnName(const QByteArray &name)
{
    m_ownName = name.left(nameSize - 1);
}

void ConmonServer::setInterfaces(const QList<HostInterface> &interfaces)
{
    QList<HostInterface> next = interfaces.mid(0, CONMON_MAX_NETWORKS);
    if (!next.isEmpty()) {
        // The own device identifier follows the first interface's MAC.
        m_ownId = next.first().mac.left(6) + QByteArray(2, '\0');
    }
    bool same = next.size() == m_interfaces.size();
    // Compares the encoded entries, so only differences that clients would see count as a change.
    for (int i = 0; same && i < next.size(); ++i)
        same = hostinterfaces::serverEntry(next[i]) == hostinterfaces::serverEntry(m_interfaces[i]);
    m_interfaces = next;
    if (same)
        return;
    // Needs the new m_interfaces, and runs before the events so that the relay is already bound to
    // the new address when clients hear of the change.
    bindRelay();
    for (Client &c : m_clients)
        event(c, InterfacesChanged, interfacesBody(c));
}

void ConmonServer::send(const QByteArray &data, const Peer &peer)
{
    m_socket->writeDatagram(data, peer.address, peer.port);
}

void ConmonServer::respond(const Peer &peer, quint16 version, quint16 seq, quint16 opcode,
                           quint16 status, const QByteArray &body)
{
    // Sequence number and opcode are returned as received, which lets the program match the answer
    // to its request.
    QByteArray b = head(version, headSize + body.size(), seq, opcode, status);
    wire::putBytes(b, headSize, body, body.size());
    send(b, peer);
}

void ConmonServer::event(Client &client, quint16 opcode, const QByteArray &body)
{
    // Counts events per client from 1 to 65535 and skips 0: 65534 gives 65535, and 65535 gives
    // 65535 % 65535 + 1 = 1.
    client.eventSeq = quint16(client.eventSeq % 0xFFFF + 1);
    QByteArray b = head(client.version, headSize + body.size(), client.eventSeq, opcode, Event);
    wire::putBytes(b, headSize, body, body.size());
    send(b, client.peer);
}

// The result points into m_clients and is good only until a client is added or removed. Null means
// that the peer has not connected.
ConmonServer::Client *ConmonServer::findClient(const Peer &peer)
{
    for (Client &c : m_clients) {
        if (c.peer == peer)
            return &c;
    }
    return nullptr;
}

void ConmonServer::readRequests()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram(65536);
        // Only programs of this machine speak to the local services.
        if (!d.isValid() || !fromLoopback(d.senderAddress()))
            continue;
        handle(d.data(), Peer{QHostAddress(QHostAddress::LocalHost), quint16(d.senderPort())});
    }
}

void ConmonServer::handle(const QByteArray &data, const Peer &peer)
{
    if (data.size() < headSize)
        return; // no head to answer
    const quint16 version = wire::le16(data, 0);
    const quint16 length = wire::le16(data, 2);
    const quint16 seq = wire::le16(data, 4);
    const quint16 opcode = wire::le16(data, 6);
    const quint16 status = wire::le16(data, 8);
    // Checked before the length, because the rest of the head can only be relied on in a known
    // protocol family. The answer uses the server's own version, as the one received is unusable.
    if (version < 0x1000 || version > 0x1FFF) {
        respond(peer, serverProtocol, seq, opcode, InvalidVersion);
        return;
    }
    if (length != data.size()) {
        respond(peer, version, seq, opcode, InvalidSize);
        return;
    }
    if ((status & 0x0FFF) != Request)
        return; // answers and events are not for a server
    // Handled before the lookup, since this is the one request that is meant to come from an
    // unknown peer.
    if (opcode == Connect) {
        connectClient(data, peer, version, seq);
        return;
    }
    Client *client = findClient(peer);
    if (opcode == Disconnect) {
        for (int i = 0; i < m_clients.size(); ++i) {
            if (m_clients[i].peer == peer) {
                m_clients.removeAt(i);
                break;
            }
        }
        // Waiting replies of this peer go too; otherwise a new program that got the same port
        // could receive answers to commands it did not send. Disconnecting is not answered.
        for (auto &list : m_relays) {
            for (int i = list.size() - 1; i >= 0; --i) {
                if (list[i].client == peer)
                    list.removeAt(i);
            }
        }
        return;
    }
    if (!client) {
        respond(peer, version, seq, opcode, InvalidState);
        return;
    }
    // The lower of the message's version and the agreed one, so an answer never exceeds what
    // either of them allows.
    const quint16 answerVersion = qMin(version, client->version);
    QByteArray body;
    quint16 result = Response;
    switch (opcode) {
    case Keepalive:
    // Both need no work beyond the successful answer; the connection check above has already been
    // passed.
    case ClearRemote:
        break;
    case Register:
    case Unregister:
        result = registration(*client, data, opcode == Register);
        break;
    case Subscribe:
    case Unsubscribe:
        result = subscription(*client, data, opcode == Subscribe, &body);
        break;
    case Control:
        result = control(*client, data);
        break;
    default:
        result = NotSupported;
        break;
    }
    respond(peer, answerVersion, seq, opcode, result, body);
}

void ConmonServer::connectClient(const QByteArray &data, const Peer &peer, quint16 version,
                                 quint16 seq)
{
    bool ok = false;
    const QByteArray name = wire::terminated(data, headSize, nameSize, &ok);
    if (!ok) {
        respond(peer, version, seq, Connect, InvalidData);
        return;
    }
    // Newer versions need the full fixed size. Older ones may end right after the name's
    // terminator: "abc" needs 10 + 3 + 1 = 14 bytes.
    if (data.size() < (version >= 0x1400 ? 44 : headSize + name.size() + 1)) {
        respond(peer, version, seq, Connect, InvalidSize);
        return;
    }
    // Connecting again from the same port keeps the entry with its process number and
    // registrations, and only name and version are replaced. With a full table the entry added
    // longest ago makes way.
    Client *client = findClient(peer);
    if (!client) {
        // A client that went without disconnecting makes room for a new one.
        if (m_clients.size() >= maxClients)
            m_clients.removeFirst();
        Client c;
        c.peer = peer;
        c.process = m_nextProcess;
        // After 0xFFFF the numbering goes on at 0x0100, so the values below that are not given out
        // again on a wrap.
        m_nextProcess = quint16(m_nextProcess == 0xFFFF ? 0x0100 : m_nextProcess + 1);
        m_clients.append(c);
        // Taken after the append, which may move the list's elements.
        client = &m_clients.last();
    }
    client->name = name;
    // Fixes the version for this connection. The layouts of later events and of the connect answer
    // depend on it, so it is set before connectBody is called.
    client->version = qMin(version, serverProtocol);
    respond(peer, client->version, seq, Connect, Response, connectBody(*client));
}

QByteArray ConmonServer::connectBody(const Client &client) const
{
    // Offsets below are counted from the end of the 10-byte head.
    if (client.version < 0x1200) {
        // The fixed part of the old layout is 46 bytes, ending with the interface count at 44; the
        // 88-byte entries follow directly.
        QByteArray b(56 - headSize, '\0');
        wire::putBytes(b, 2, wire::fixedText(m_ownName, nameSize), nameSize);
        wire::putBytes(b, 34, m_ownId, 8);
        wire::putLe16(b, 42, client.process);
        wire::putLe16(b, 44, quint16(m_interfaces.size()));
        for (const HostInterface &i : m_interfaces)
            b += oldEntry(i);
        return b;
    }
    QByteArray b(connectFixed - headSize, '\0');
    wire::putLe16(b, 0, 0); // capabilities: every request is answered
    wire::putBytes(b, 2, wire::fixedText(m_ownName, nameSize), nameSize);
    // Own device text (256 bytes at 34) stays empty.
    wire::putBytes(b, 34 + textSize, m_ownId, 8);
    wire::putLe16(b, 298, client.process);
    wire::putLe16(b, 300, quint16(m_interfaces.size()));
    wire::putLe16(b, 302, 36);
    // Tells where the interface entries start, counted from the start of the message and not of
    // the body: the body's fixed 314 bytes plus the head of 10.
    wire::putLe16(b, 304, connectFixed);
    // Versions from 0x1200 up to this one get the same length with these bytes zero, so the
    // entries start at the same place.
    if (client.version >= 0x1400) {
        b[306] = char(versionMajor);
        b[307] = char(versionMinor);
        wire::putLe16(b, 308, versionBuild);
    }
    for (const HostInterface &i : m_interfaces)
        b += hostinterfaces::serverEntry(i);
    return b;
}

QByteArray ConmonServer::interfacesBody(const Client &client) const
{
    QByteArray b(client.version < 0x1200 ? 2 : 6, '\0');
    wire::putLe16(b, 0, quint16(m_interfaces.size()));
    if (client.version < 0x1200) {
        for (const HostInterface &i : m_interfaces)
            b += oldEntry(i);
        return b;
    }
    wire::putLe16(b, 2, 36);
    // The start of the entries, again counted from the start of the message: 10 bytes of head and
    // 6 of this body.
    wire::putLe16(b, 4, 16);
    for (const HostInterface &i : m_interfaces)
        b += hostinterfaces::serverEntry(i);
    return b;
}

quint16 ConmonServer::registration(Client &client, const QByteArray &data, bool on)
{
    const quint16 version = wire::le16(data, 0);
    // From version 0x1100 on the request has one more word, at 14. The size is checked against the
    // version of this message, since that decides its layout.
    if (data.size() < (version >= 0x1100 ? 16 : 14))
        return InvalidSize;
    const quint16 type = wire::le16(data, 10);
    const quint16 index = wire::le16(data, 12);
    if (type >= CONMON_NUM_CHANNEL_TYPES || index > 1)
        return InvalidData;
    const auto key = qMakePair(type, index);
    // Registering the same pair again replaces its value, and removing an absent pair does
    // nothing, so repeated requests are harmless. readReplies looks here before it passes a
    // device's answer on.
    if (on)
        client.registrations.insert(key, version >= 0x1100 ? wire::le16(data, 14) : 0);
    else
        client.registrations.remove(key);
    return Response;
}

quint16 ConmonServer::subscription(Client &client, const QByteArray &data, bool on,
                                   QByteArray *body)
{
    const quint16 version = wire::le16(data, 0);
    const int nameAt = version >= 0x1100 ? 14 : 12;
    if (data.size() < (version >= 0x1100 ? 16 : 14))
        return InvalidSize;
    const quint16 type = wire::le16(data, 10);
    bool ok = false;
    const QByteArray name = wire::terminated(data, nameAt, nameSize, &ok);
    if (type < 1 || type >= CONMON_NUM_CHANNEL_TYPES || !ok)
        return InvalidData;
    // No record of subscriptions is kept; the answer to a subscription is the status at that
    // moment. So there is nothing to undo here, but malformed requests have been refused before
    // this point.
    if (!on)
        return Response;
    // An empty name stands for a subscription without a particular device: the answer then has a
    // count of 0 and no entry.
    const bool global = name.isEmpty();
    // Must agree with the version that handle puts in the head of the answer, or the client would
    // read the entry by the wrong layout.
    const quint16 answer = qMin(version, client.version);
    const QByteArray entry = global ? QByteArray()
                                    : statusEntry(answer, type, QString::fromUtf8(name));
    const quint16 count = global ? 0 : 1;
    if (answer < 0x1100) {
        *body = QByteArray(2, '\0');
        wire::putLe16(*body, 0, count);
    } else {
        *body = QByteArray(6, '\0');
        wire::putLe16(*body, 0, count);
        wire::putLe16(*body, 2, global ? 0 : 1);
    }
    *body += entry;
    return Response;
}

QByteArray ConmonServer::statusEntry(quint16 version, quint16 type, const QString &name) const
{
    const DanteDevice *device = m_devices ? m_devices->find(name) : nullptr;
    // A device that is listed but has no address yet counts as unresolved, like an unknown one,
    // and gets zeros for identifier and process.
    const bool active = device && !device->address.isNull();
    // A known device is shown as the directory spells it, which may differ from the spelling asked
    // for.
    const QByteArray shownName = (device ? device->name : name).toUtf8();
    quint32 flags = CONMON_STATUS_FLAG_CHANNEL_TYPE | CONMON_STATUS_FLAG_NAME
                    | CONMON_STATUS_FLAG_WORD | CONMON_STATUS_FLAG_BASIC;
    if (active)
        flags |= CONMON_STATUS_FLAG_SOURCE | CONMON_STATUS_FLAG_ADDRESSES;
    const quint16 status = active ? 1 : 2; // active, unresolved
    const QByteArray id = active ? device->deviceId : QByteArray(8, '\0');
    const quint16 process = active ? device->process : 0;
    if (version < 0x1100) {
        // channel type, name, status, device identifier, process, flags
        QByteArray e(48, '\0');
        wire::putLe16(e, 0, type);
        wire::putBytes(e, 2, wire::fixedText(shownName, nameSize), nameSize);
        wire::putLe16(e, 34, status);
        wire::putBytes(e, 36, id, 8);
        wire::putLe16(e, 44, process);
        wire::putLe16(e, 46, quint16(flags));
        return e;
    }
    // The two words the flags announce are the last four bytes of the entry, and they stay zero.
    if (version >= 0x1300)
        flags |= CONMON_STATUS_FLAG_WORD_A | CONMON_STATUS_FLAG_WORD_B;
    // flags, type, name, word, identifier, process, address list, status, two words
    QByteArray e(72, '\0');
    wire::putLe32(e, 0, flags);
    wire::putLe16(e, 4, type);
    wire::putBytes(e, 6, wire::fixedText(shownName, nameSize), nameSize);
    wire::putBytes(e, 40, id, 8);
    wire::putLe16(e, 48, process);
    if (active) {
        wire::putLe16(e, 50, 1);
        wire::putLe16(e, 52, 1);
        const quint32 a = device->address.toIPv4Address();
        for (int i = 0; i < 4; ++i)
            e[54 + i] = char(a >> (24 - 8 * i));
        wire::putLe16(e, 58, device->port);
    }
    wire::putLe16(e, 66, status);
    return e;
}

// Unwraps a message for a named device and sends just its body to the device as a bare datagram. A
// successful result means that the datagram was handed to the system, not that the device got it.
quint16 ConmonServer::control(Client &client, const QByteArray &data)
{
    if (data.size() < 36)
        return InvalidSize;
    if (wire::le16(data, 10) != 0)
        return NotSupported; // only messages to a named device are carried
    bool ok = false;
    const QByteArray name = wire::terminated(data, 20, nameSize, &ok);
    // The inner message starts at 52 and its vendor identifier covers bytes 68 to 75, so at least
    // 76 bytes must be there before those fields are read.
    if (!ok || data.size() <= 75)
        return InvalidData;
    // The wrapped message is big-endian inside a little-endian one. Its length has to fill the
    // datagram exactly: 34 requires 52 + 34 = 86 bytes in all.
    const quint16 messageLength = wire::be16(data, controlNamedHead + 2);
    if (messageLength < CONMON_MESSAGE_HEAD_SIZE
        || messageLength > CONMON_MESSAGE_HEAD_SIZE + CONMON_MESSAGE_MAX_BODY_SIZE
        || controlNamedHead + messageLength != data.size())
        return InvalidData;
    const quint16 messageType = wire::be16(data, controlNamedHead);
    const QByteArray vendor = data.mid(controlNamedHead + 16, 8);
    const QByteArray body = data.mid(controlNamedHead + CONMON_MESSAGE_HEAD_SIZE,
                                     messageLength - CONMON_MESSAGE_HEAD_SIZE);
    if (name.isEmpty() || name.toLower() == m_ownName.toLower())
        return NotSupported; // this host runs no device of its own
    const bool dante = vendor == QByteArray(reinterpret_cast<const char *>(
                                                CONMON_VENDOR_ID_DANTE.data), 8);
    if (messageType != CONMON_MESSAGE_TYPE_VENDOR_SPECIFIC || dante)
        return NotSupported; // only the maker's commands travel as command datagrams
    const DanteDevice *device = m_devices ? m_devices->find(QString::fromUtf8(name)) : nullptr;
    if (!device || device->address.isNull())
        return NotFound;
    // The relay is unbound when no interface has an address. A result other than the body's size
    // means that the datagram was not sent.
    if (m_relay->state() != QAbstractSocket::BoundState
        || m_relay->writeDatagram(body, device->address, commandPort) != body.size())
        return InternalError;
    // Keyed by the directory's name in lower case, not by the spelling in the request, because
    // readReplies builds its key from the directory as well.
    QList<Relay> &relays = m_relays[device->name.toLower()];
    const qint64 now = m_now();
    // Drops expired notes and this client's previous one for the device. A client thus has one
    // note per device, so it gets a reply once, labelled with its latest vendor and message type.
    for (int i = relays.size() - 1; i >= 0; --i) {
        if (relays[i].until < now || relays[i].client == client.peer)
            relays.removeAt(i);
    }
    // Noted only after a successful send. The reply cannot slip in between, because readReplies
    // runs from the event loop once this call has returned.
    relays.append(Relay{client.peer, vendor, messageType, now + replyWindowMs});
    return Response;
}

void ConmonServer::readReplies()
{
    while (m_relay->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_relay->receiveDatagram(65536);
        // Devices answer from the port that commands are sent to; datagrams from other ports are
        // ignored.
        if (!d.isValid() || d.senderPort() != commandPort)
            continue;
        // A reply counts only from a known device's own address.
        const DanteDevice *device = m_devices ? m_devices->findByAddress(d.senderAddress()) : nullptr;
        if (!device)
            continue;
        const QByteArray reply = d.data();
        // The upper limit keeps the rebuilt message within what the protocol allows for a body.
        if (reply.isEmpty() || reply.size() > CONMON_MESSAGE_MAX_BODY_SIZE)
            continue;
        auto it = m_relays.find(device->name.toLower());
        if (it == m_relays.end())
            continue;
        const qint64 now = m_now();
        // Replies carry nothing that names the asking client, so one goes to all clients waiting
        // on the device. Notes are not removed here, so further replies within the window are
        // delivered too.
        for (const Relay &r : *it) {
            if (r.until < now)
                continue;
            // The note holds the peer rather than a pointer, so a client that has since been
            // dropped is simply not found.
            Client *client = findClient(r.client);
            if (!client || !client->registrations.contains(qMakePair(channelStatus, otherDevices)))
                continue;
            m_messageSeq = quint16(m_messageSeq % 0xFFFF + 1);
            QByteArray m(CONMON_MESSAGE_HEAD_SIZE, '\0');
            // The device sends a bare body, so the head is made up here: type and vendor come from
            // the client's command, process and identifier from the directory.
            wire::putBe16(m, 0, r.messageType);
            wire::putBe16(m, 2, quint16(CONMON_MESSAGE_HEAD_SIZE + reply.size()));
            wire::putBe16(m, 4, m_messageSeq);
            wire::putBe16(m, 6, device->process);
            wire::putBytes(m, 8, device->deviceId, 8);
            wire::putBytes(m, 16, r.vendor, 8);
            // These 38 bytes and the head of 10 put the inner message at byte 48. The device name
            // starts at 6 and fills the rest; the word at 4 stays zero.
            QByteArray body(monitoringNamedHead - headSize, '\0');
            wire::putLe16(body, 0, channelStatus);
            wire::putLe16(body, 2, otherDevices);
            wire::putBytes(body, 6, wire::fixedText(device->name.toUtf8(), nameSize), nameSize);
            event(*client, MonitoringNamed, body + m + reply);
        }
    }
}
