/*
 * Serves local programs over UDP on the loopback address: they register, learn which host
 * interfaces can be chosen, and ask for some of them by MAC. A datagram goes from read to handle,
 * which answers the sender and pushes events to registered clients; bodies are trees of nodes
 * built by Writer and parsed by Reader. An accepted choice waits in m_pending until the m_change
 * timer fires, and finishChange then makes it current and announces it. A client must register
 * before its other requests are served, and must keep sending something or the keepalive timer
 * drops it.
 */
#include "ConfigService.h"

#include "Wire.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <cstring>

extern "C" {
#include <dante/cmm_client.h>
#include <dante/dgcp2.h>
}

namespace {

constexpr int maxClients = CMM_MAX_PROCESSES;
constexpr quint16 serverVersion[4] = {4, 0, 3, 0};

// A dgcp2 message built with the library's node writers; a full body fails every later write.
class Writer
{
public:
    // The message must be initialised before its head is written. The head made here only serves
    // the library while nodes are added; body leaves it out, and ConfigService::send writes the
    // one that goes on the wire.
    explicit Writer(quint16 opcode)
    {
        dgcp2_message_init(&m, DGCP2_KIND_DGCP2);
        dgcp2_message_write_head(&m, CMM_PROTOCOL, opcode);
    }
    // Returns the offset of the new array within the body, by which a parent item refers to it.
    // The readers here start at offset 0, so the root array has to be the first thing added to a
    // body.
    quint16 array(quint16 count)
    {
        quint16 at = 0;
        ok = ok && dgcp2_body_add_array(&m, count, &at) == AUD_SUCCESS;
        return at;
    }
    // An item is a plain 16-bit number or the offset of another node; which of the two it is
    // depends only on its place in the message.
    void item(quint16 array, quint16 index, quint16 value)
    {
        ok = ok && dgcp2_body_set_array_item(&m, array, index, value) == AUD_SUCCESS;
    }
    quint16 string(const QByteArray &text)
    {
        quint16 at = 0;
        ok = ok && dgcp2_body_add_string(&m, text.constData(), &at) == AUD_SUCCESS;
        return at;
    }
    quint16 bytes(const QByteArray &data)
    {
        quint16 at = 0;
        ok = ok && dgcp2_body_add_bytes(&m, data.constData(), quint16(data.size()), &at) == AUD_SUCCESS;
        return at;
    }
    quint16 u32(quint32 value)
    {
        quint16 at = 0;
        ok = ok && dgcp2_body_add_u32(&m, value, &at) == AUD_SUCCESS;
        return at;
    }
    quint16 wstring(const QString &text)
    {
        // The buffer starts as zeros and at most CMM_INTERFACE_NAME_LENGTH - 1 units are copied
        // in, so the last unit remains as the terminator that the library needs to find the end.
        char16_t units[CMM_INTERFACE_NAME_LENGTH] = {};
        const QString t = text.left(CMM_INTERFACE_NAME_LENGTH - 1);
        for (int i = 0; i < t.size(); ++i)
            units[i] = char16_t(t[i].unicode());
        quint16 at = 0;
        ok = ok && dgcp2_body_add_wstring(&m, units, &at) == AUD_SUCCESS;
        return at;
    }
    QByteArray body() const
    {
        const quint16 n = dgcp2_message_get_body_length(&m);
        return QByteArray(reinterpret_cast<const char *>(m.body), n);
    }

    dgcp2_message_t m;
    bool ok = true;
};

// A received message for the library's node readers, which check every offset.
class Reader
{
public:
    // Copies the body into a library message and cuts it at the library's capacity. The head is
    // rebuilt with just the length filled in, counting the bytes really copied, so the offset
    // checks work against received data and not against the rest of the buffer.
    explicit Reader(const QByteArray &body)
    {
        dgcp2_message_init(&m, DGCP2_KIND_DGCP2);
        const int n = qMin(body.size(), int(m.body_capacity));
        memcpy(m.body, body.constData(), size_t(n));
        QByteArray h(DGCP2_HEAD_SIZE, '\0');
        wire::putBe16(h, DGCP2_OFFSET_LENGTH, quint16(DGCP2_HEAD_SIZE + n));
        memcpy(m.buffer, h.constData(), DGCP2_HEAD_SIZE);
    }
    bool array(quint16 at, quint16 *count) const
    {
        return dgcp2_body_read_array(&m, at, count) == AUD_SUCCESS;
    }
    bool item(quint16 array, quint16 index, quint16 *value) const
    {
        return dgcp2_body_read_array_item(&m, array, index, value) == AUD_SUCCESS;
    }

    dgcp2_message_t m;
};

// The list array must already exist with room for all the interfaces. An entry is a pair of name
// and MAC, the same order in which readSetConfig expects entries from a client.
void writeInterfaces(Writer &w, quint16 list, const QList<HostInterface> &interfaces)
{
    for (int i = 0; i < interfaces.size(); ++i) {
        const quint16 node = w.array(2);
        w.item(node, 0, w.wstring(interfaces[i].name));
        w.item(node, 1, w.bytes(interfaces[i].mac.left(6)));
        w.item(list, quint16(i), node);
    }
}

// Wraps the interface list in an array of one item. readSetConfig unpacks the same shape, so the
// two must change together.
quint16 writeConfig(Writer &w, const QList<HostInterface> &interfaces)
{
    const quint16 node = w.array(1);
    const quint16 list = w.array(quint16(interfaces.size()));
    writeInterfaces(w, list, interfaces);
    w.item(node, 0, list);
    return node;
}

} // namespace

ConfigService::ConfigService(std::function<qint64()> now, QObject *parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_socket(new QUdpSocket(this))
    , m_keepalive(new QTimer(this))
    , m_change(new QTimer(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &ConfigService::read);
    m_keepalive->setInterval(keepaliveMs);
    connect(m_keepalive, &QTimer::timeout, this, &ConfigService::keepalive);
    // The timer runs from construction on, even before listen; without clients a tick sends
    // nothing.
    m_keepalive->start();
    m_change->setSingleShot(true);
    m_change->setInterval(changeMs);
    connect(m_change, &QTimer::timeout, this, &ConfigService::finishChange);
}

bool ConfigService::listen(quint16 port)
{
    return m_socket->bind(QHostAddress(QHostAddress::LocalHost), port);
}

quint16 ConfigService::port() const
{
    return m_socket->localPort();
}

void ConfigService::setDeviceName(const QByteArray &name)
{
    // One byte is kept free for the terminator. A new name is not pushed by itself but goes out
    // with the next state body.
    m_deviceName = name.left(CMM_DEVICE_NAME_LENGTH - 1);
}

void ConfigService::setOptions(const QList<HostInterface> &options)
{
    QList<HostInterface> next = options.mid(0, CMM_MAX_OPTIONS);
    bool same = next.size() == m_options.size();
    // Names and MACs are compared position by position, so the same interfaces in another order
    // count as a change. With unequal sizes the loop is not entered, which keeps the index within
    // both lists.
    for (int i = 0; same && i < next.size(); ++i)
        same = next[i].name == m_options[i].name && next[i].mac == m_options[i].mac;
    // Stored even when nothing is pushed, because fields outside the comparison may have changed.
    // It also has to come before the push, since optionsBody reads m_options.
    m_options = next;
    if (!same)
        push(CMM_OPCODE_OPTIONS, optionsBody());
}

void ConfigService::send(const Client &to, quint16 seq, quint16 opcode, quint16 type,
                         const QByteArray &body)
{
    QByteArray b(DGCP2_HEAD_SIZE, '\0');
    wire::putBe16(b, DGCP2_OFFSET_PROTOCOL, CMM_PROTOCOL);
    wire::putBe16(b, DGCP2_OFFSET_LENGTH, quint16(DGCP2_HEAD_SIZE + body.size()));
    wire::putBe16(b, DGCP2_OFFSET_SEQNUM, seq);
    wire::putBe16(b, DGCP2_OFFSET_OPCODE, opcode);
    wire::putBe16(b, DGCP2_OFFSET_TYPE, type);
    // The ten bytes the client sent at this place go back to it unchanged, so they must have been
    // taken from a message that passed the length check in handle.
    wire::putBytes(b, DGCP2_OFFSET_CLIENT_PORT, to.head, 10);
    m_socket->writeDatagram(b + body, to.address, to.port);
}

void ConfigService::push(quint16 opcode, const QByteArray &body, Client *only)
{
    for (Client &c : m_clients) {
        // Clients are told apart by their address in memory, so only must point at an element of
        // m_clients. A pointer to a copy would match nobody and nothing would be sent.
        if (only && &c != only)
            continue;
        // Events are numbered from one counter for all clients, so a single client sees gaps when
        // others are served in between. The counter wraps from 65535 to 0.
        m_seq = quint16(m_seq + 1);
        send(c, m_seq, opcode, DGCP2_TYPE_EVENT, body);
    }
}

void ConfigService::keepalive()
{
    const qint64 now = m_now();
    // Runs backwards so that removing an entry does not shift one that is still to be looked at.
    for (int i = m_clients.size() - 1; i >= 0; --i) {
        // Exactly 60000 ms of silence is still accepted. With ticks every 10 s, a client last
        // heard right at a tick survives the one 60 s later and goes at 70 s.
        if (now - m_clients[i].heard > clientSilenceMs)
            m_clients.removeAt(i);
    }
    push(DGCP2_OPCODE_KEEPALIVE, QByteArray());
}

void ConfigService::finishChange()
{
    if (m_status != Changing)
        return;
    m_current = m_pending;
    m_pending.clear();
    // Status and interfaces are settled before the push and the signal, so clients and listeners
    // alike see the finished state.
    m_status = Ready;
    push(CMM_OPCODE_STATE, stateBody());
    emit currentChanged(m_current);
}

QByteArray ConfigService::optionsBody() const
{
    Writer w(CMM_OPCODE_OPTIONS);
    const quint16 top = w.array(1);
    const quint16 list = w.array(quint16(m_options.size()));
    writeInterfaces(w, list, m_options);
    w.item(top, 0, list);
    return w.body();
}

QByteArray ConfigService::stateBody() const
{
    Writer w(CMM_OPCODE_STATE);
    const quint16 top = w.array(5);
    w.item(top, 0, m_status);
    w.item(top, 1, w.string(m_deviceName));
    w.item(top, 2, writeConfig(w, m_current));
    // A pending configuration is included only during a change. Otherwise the item is 0, which
    // cannot be mistaken for a node because offset 0 is the root array itself.
    w.item(top, 3, m_status == Changing ? writeConfig(w, m_pending) : 0);
    const quint16 processes = w.array(quint16(m_clients.size()));
    for (int i = 0; i < m_clients.size(); ++i) {
        const Client &c = m_clients[i];
        const quint16 node = w.array(3);
        w.item(node, 0, w.string(c.name.left(CMM_PROCESS_NAME_LENGTH - 1)));
        w.item(node, 1, w.u32(c.pid));
        w.item(node, 2, c.active ? 1 : 0);
        w.item(processes, quint16(i), node);
    }
    w.item(top, 4, processes);
    return w.body();
}

void ConfigService::read()
{
    // Reads until the socket is empty, because one readyRead signal may stand for several
    // datagrams.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram(65536);
        // Only programs of this machine speak to the local services.
        if (!d.isValid()
            || !d.senderAddress().isEqual(QHostAddress(QHostAddress::LocalHost),
                                          QHostAddress::ConvertV4MappedToIPv4))
            continue;
        // The address is normalised to plain IPv4 loopback, so a sender seen in IPv4-mapped form
        // still matches its stored client.
        handle(d.data(), QHostAddress(QHostAddress::LocalHost), quint16(d.senderPort()));
    }
}

bool ConfigService::readRegister(const QByteArray &body, Client *client) const
{
    Reader r(body);
    quint16 count = 0, nameAt = 0, pidAt = 0, active = 0;
    // Longer arrays are accepted and the extra items ignored. The client is written to only after
    // all reads have succeeded, so a malformed body leaves it as it was.
    if (!r.array(0, &count) || count < 3 || !r.item(0, 0, &nameAt) || !r.item(0, 1, &pidAt)
        || !r.item(0, 2, &active))
        return false;
    char name[CMM_PROCESS_NAME_LENGTH] = {};
    uint32_t pid = 0;
    if (dgcp2_body_read_string(&r.m, nameAt, name, sizeof name) != AUD_SUCCESS
        || dgcp2_body_read_u32(&r.m, pidAt, &pid) != AUD_SUCCESS)
        return false;
    client->name = QByteArray(name);
    client->pid = pid;
    client->active = active != 0;
    return true;
}

bool ConfigService::readSetConfig(const QByteArray &body, bool *hasConfig,
                                  QList<QByteArray> *macs) const
{
    Reader r(body);
    quint16 count = 0, flags = 0, configAt = 0;
    if (!r.array(0, &count) || count < 3 || !r.item(0, 0, &flags) || !r.item(0, 1, &configAt))
        return false;
    *hasConfig = flags & CMM_SET_CONFIG_INTERFACES;
    // A request without the interface flag is valid: macs stays empty and the caller just reports
    // the present state.
    if (!*hasConfig)
        return true;
    quint16 n = 0, listAt = 0, entries = 0;
    if (!r.array(configAt, &n) || n < 1 || !r.item(configAt, 0, &listAt)
        || !r.array(listAt, &entries))
        return false;
    if (entries > CMM_MAX_CONFIG_INTERFACES)
        return false;
    for (quint16 i = 0; i < entries; ++i) {
        quint16 node = 0, parts = 0, macAt = 0;
        uint8_t mac[6] = {};
        // Only the MAC, item 1, is used; the name in item 0 is not looked at. A failure midway
        // leaves macs partly filled, so the caller must not use it after a false result.
        if (!r.item(listAt, i, &node) || !r.array(node, &parts) || parts < 2
            || !r.item(node, 1, &macAt)
            || dgcp2_body_read_bytes(&r.m, macAt, mac, sizeof mac) != AUD_SUCCESS)
            return false;
        macs->append(QByteArray(reinterpret_cast<const char *>(mac), 6));
    }
    return true;
}

void ConfigService::handle(const QByteArray &data, const QHostAddress &address, quint16 port)
{
    // A message whose head does not add up is dropped: there is nothing sound to answer.
    if (data.size() < DGCP2_HEAD_SIZE || data.size() > DGCP2_MESSAGE_SIZE
        || wire::be16(data, DGCP2_OFFSET_LENGTH) != data.size()
        || wire::be16(data, DGCP2_OFFSET_PROTOCOL) != CMM_PROTOCOL
        || wire::be16(data, DGCP2_OFFSET_TYPE) != DGCP2_TYPE_REQUEST)
        return;
    const quint16 seq = wire::be16(data, DGCP2_OFFSET_SEQNUM);
    const quint16 opcode = wire::be16(data, DGCP2_OFFSET_OPCODE);
    const QByteArray body = data.mid(DGCP2_HEAD_SIZE);
    // Built before the sender is looked up, so that refusals to unregistered programs also carry
    // their own port and head bytes.
    Client from;
    from.address = address;
    from.port = port;
    from.head = data.mid(DGCP2_OFFSET_CLIENT_PORT, 10);
    from.heard = m_now();

    int index = -1;
    for (int i = 0; i < m_clients.size(); ++i) {
        if (m_clients[i].port == port && m_clients[i].address == address)
            index = i;
    }
    if (opcode == CMM_OPCODE_REGISTER) {
        if (!readRegister(body, &from)) {
            send(from, seq, opcode, DGCP2_TYPE_SERVER_ERROR);
            return;
        }
        // The limit applies to newcomers only. A client that registers again from the same port
        // replaces its own entry, so it gets through with a full table.
        if (index < 0 && m_clients.size() >= maxClients) {
            send(from, seq, opcode, DGCP2_TYPE_TOO_MANY_CLIENTS);
            return;
        }
        if (index < 0) {
            m_clients.append(from);
            index = m_clients.size() - 1;
        } else {
            m_clients[index] = from;
        }
        Writer w(opcode);
        const quint16 top = w.array(4);
        for (quint16 i = 0; i < 4; ++i)
            w.item(top, i, serverVersion[i]);
        // The answer goes first, then the two events. Options and state are sent to this client
        // alone, through a pointer taken after the list was last changed.
        send(from, seq, opcode, DGCP2_TYPE_RESPONSE, w.body());
        push(CMM_OPCODE_OPTIONS, optionsBody(), &m_clients[index]);
        push(CMM_OPCODE_STATE, stateBody(), &m_clients[index]);
        return;
    }
    if (index < 0) {
        send(from, seq, opcode, DGCP2_TYPE_NOT_CONNECTED);
        return;
    }
    // Any request from a registered client counts as a sign of life, not just a keepalive.
    m_clients[index].heard = from.heard;
    switch (opcode) {
    case DGCP2_OPCODE_KEEPALIVE:
        send(from, seq, opcode, DGCP2_TYPE_RESPONSE);
        break;
    case CMM_OPCODE_UNREGISTER:
        // Removed before the push, so the state sent to the remaining clients no longer lists it.
        // The answer uses from, a separate object, and is unaffected by the removal.
        m_clients.removeAt(index);
        send(from, seq, opcode, DGCP2_TYPE_RESPONSE);
        push(CMM_OPCODE_STATE, stateBody());
        break;
    case CMM_OPCODE_SET_CONFIG: {
        bool hasConfig = false;
        QList<QByteArray> macs;
        if (!readSetConfig(body, &hasConfig, &macs)) {
            send(from, seq, opcode, DGCP2_TYPE_SERVER_ERROR, stateBody());
            break;
        }
        if (hasConfig) {
            QList<HostInterface> wanted;
            for (const QByteArray &mac : macs) {
                for (const HostInterface &o : m_options) {
                    if (o.mac == mac) {
                        wanted.append(o);
                        break;
                    }
                }
            }
            // One unknown MAC rejects the whole choice: two asked for and one found gives 1 != 2.
            // Stopping the timer also abandons an earlier change still waiting, while m_current
            // stays in force.
            if (wanted.size() != macs.size()) {
                m_status = InvalidConfig;
                m_pending.clear();
                m_change->stop();
            } else {
                m_pending = wanted;
                m_status = Changing;
                // Starting a running timer begins the 200 ms again. A second request 150 ms after
                // the first replaces m_pending, and the change completes once, 350 ms after the
                // first.
                m_change->start();
            }
        }
        send(from, seq, opcode, DGCP2_TYPE_RESPONSE, stateBody());
        break;
    }
    default:
        send(from, seq, opcode, DGCP2_TYPE_UNRECOGNISED_OPCODE);
        break;
    }
}
