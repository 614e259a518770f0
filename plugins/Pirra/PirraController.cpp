/*
 * Translates between the data model and the device's space-separated text commands. Changes from
 * the user interface become set commands, while replies, received directly or through the control
 * multicast group, pass through parseReply() into the model. Stored replies restart a short timer,
 * and when it fires the window is refreshed and the multicast listeners are matched to the
 * addresses the model now holds. Query and mixer replies also move the start-up sequence on
 * through nextState(). createDataItems() has to run first, since later code uses the items without
 * testing that they exist.
 */
#include "PirraController.h"

#include "BaseDataModel.h"
#include "DataItem.h"
#include "ReplyText.h"
#include "TavroPlugin.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QStringList>
#include <QUdpSocket>

namespace {

// Set commands by key; %1 is the value's integer unless the key sends text.
const QMap<QString, QString> &commands()
{
    // A key with no entry, such as SD, SR or the meters, is never sent. The ports have none
    // either, because they travel inside their address command.
    static const QMap<QString, QString> table {
        { "ID", "ID %1\r" }, { "PP1", "PP 1 %1\r" }, { "PP2", "PP 2 %1\r" },
        { "IG1", "IG 1 %1\r" }, { "IG2", "IG 2 %1\r" }, { "IM1", "IM 1 %1\r" },
        { "IM2", "IM 2 %1\r" }, { "IM3", "IM 3 %1\r" }, { "OM1", "OM %1\r" },
        { "AMT", "AMT %1\r" }, { "LPT", "LPT %1\r" }, { "CMM", "CMM %1\r" },
        { "CA", "CA %1\r" }, { "MA", "MA %1\r" }, { "AMM", "AMM %1\r" },
        { "AA", "AA %1\r" }, { "MIX", "MM 3 2 %1\r" }, { "LED", "LED %1\r" },
    };
    return table;
}

// Address item of each port item.
const QMap<QString, QString> &portOwners()
{
    // Also searched backwards with key(), so each address may appear only once: "CP" gives "CA",
    // and key("CA") gives "CP".
    static const QMap<QString, QString> table { { "CP", "CA" }, { "MP", "MA" }, { "AP", "AA" } };
    return table;
}

bool isAddressKey(const QString &key)
{
    return key == QLatin1String("CA") || key == QLatin1String("MA") || key == QLatin1String("AA");
}

} // namespace

PirraController::PirraController(TavroPlugin *plugin, BaseDataModel *model, QObject *parent)
    : BaseController(plugin, model, parent)
{
    guiRefreshTimer.setInterval(refreshMs);
    guiRefreshTimer.setSingleShot(false);
    connect(&guiRefreshTimer, &QTimer::timeout, this, &PirraController::emitUpdateGui);
}

PirraController::~PirraController()
{
    // Leaves the multicast groups before QObject would delete the sockets as children.
    for (int i = 0; i < 3; ++i)
        dropSocket(i);
}

// The values are placeholders until the device's replies replace them. snap is false for ID, SD,
// SR and the meters and true for the rest.
void PirraController::createDataItems()
{
    const auto text = [this](const char *key, const char *value, bool snap) {
        model->addItem(QString::fromLatin1(key), QString::fromLatin1(value), snap);
    };
    const auto number = [this](const char *key, int value, bool snap) {
        model->addItem(QString::fromLatin1(key), value, snap);
    };
    number("ID", 0, false);
    for (const char *key : { "PP1", "PP2", "IG1", "IG2", "IM1", "IM2", "IM3", "OM1", "AMT", "LPT" })
        number(key, 0, true);
    number("SD", 0, false);
    number("CMM", 0, true);
    text("CA", "239.70.1.0", true);
    text("CP", "49495", true);
    text("MA", "239.70.1.0", true);
    text("MP", "49495", true);
    number("AMM", 0, true);
    text("AA", "239.70.1.0", true);
    text("AP", "49495", true);
    number("APBR", 9600, true);
    text("APM", "PELOK", true);
    number("LED", 1, true);
    number("SR", 48000, false);
    for (const char *key : { "METER_RX1", "METER_TX1", "METER_TX2", "METER_TX3" })
        number(key, 253, false);
    text("MIX", "00 9c 9c 00 9c 9c", true);
}

QString PirraController::deviceName() const
{
    return plugin ? plugin->deviceName() : QString();
}

void PirraController::onUiDataChanged(QString key, QVariant value)
{
    if (!model->contains(key))
        return;
    // Tested ahead of the command table, where a port key would find nothing and be dropped.
    if (portOwners().contains(key)) {
        pairFromPreset(portOwners().value(key), key, value.toString());
        return;
    }
    const QString command = commands().value(key);
    if (command.isEmpty())
        return;
    QString arg;
    if (key == QLatin1String("ID"))
        arg = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (key == QLatin1String("MIX"))
        arg = value.toString();
    else if (isAddressKey(key)) {
        // Text with a space already holds group and port and goes out as one argument.
        arg = value.toString();
        // A preset gives the group alone; its port follows as an item of its own.
        if (!arg.contains(QLatin1Char(' '))) {
            pairFromPreset(key, key, arg);
            return;
        }
    } else
        arg = QString::number(value.toInt());
    // For IG1 with the value 5 this sends "IG 1 5" and a carriage return.
    sendUdpMessage(deviceName(), command.arg(arg).toUtf8());
}

// Joins an address and its port, whichever comes first, into one command. If CA arrives, it is
// held under its own key; when CP follows, CA is taken out again and both go out as a single CA
// command. If the partner never comes, flushPresetHalves() completes the pair.
void PirraController::pairFromPreset(const QString &addressKey, const QString &key, const QString &value)
{
    const QString other = key == addressKey ? portOwners().key(addressKey) : addressKey;
    if (!presetHalves.contains(other)) {
        // A file loads in one go; a half still alone afterwards goes with the held other half.
        if (presetHalves.isEmpty())
            QTimer::singleShot(0, this, &PirraController::flushPresetHalves);
        // A second value for the same key replaces the one still waiting. The flush is scheduled
        // only when the map was empty, and one that finds nothing left sends nothing.
        presetHalves.insert(key, value);
        return;
    }
    const QString half = presetHalves.take(other);
    sendAddress(addressKey, key == addressKey ? value : half, key == addressKey ? half : value);
}

void PirraController::flushPresetHalves()
{
    // Copied and cleared before sending, so halves that arrive from then on start a new round.
    const QMap<QString, QString> halves = presetHalves;
    presetHalves.clear();
    for (auto it = halves.cbegin(); it != halves.cend(); ++it) {
        const bool isAddress = isAddressKey(it.key());
        const QString addressKey = isAddress ? it.key() : portOwners().value(it.key());
        // The missing half comes from the model: the port for a lone address, the address for a
        // lone port.
        const QString held = model->item(isAddress ? portOwners().key(addressKey) : addressKey)->value().toString();
        sendAddress(addressKey, isAddress ? it.value() : held, isAddress ? held : it.value());
    }
}

void PirraController::sendAddress(const QString &addressKey, const QString &address, const QString &port)
{
    sendUdpMessage(deviceName(), QStringLiteral("%1 %2 %3\r").arg(addressKey, address, port).toUtf8());
}

// Returns 1 for another device's data, 2 for text without ACK and 0 otherwise. "NACK" contains
// "ACK", so a refusal also returns 0 and is dropped in parseReply().
int PirraController::ReceiveData(QString dev_name, QByteArray bytes)
{
    if (dev_name != deviceName())
        return 1;
    const QString text = ReplyText::decode(bytes);
    if (!text.contains(QLatin1String("ACK")))
        return 2;
    parseReply(text, setAside(bytes));
    return 0;
}

void PirraController::restartGui()
{
    // Starting a running timer begins its count again, so a burst of replies causes one refresh,
    // refreshMs after the last of them.
    guiRefreshTimer.start(refreshMs);
}

// Stores a reply whose third field is a channel number: "ACK IG 1 5" sets IG1 to 5. Channel 0
// addresses all channels of the prefix; a short reply or a channel out of range changes nothing.
void PirraController::channelReply(const QStringList &f, const char *prefix, int channels)
{
    if (f.size() < 4)
        return;
    bool ok = false;
    const int channel = f[2].toInt(&ok);
    if (!ok || channel < 0 || channel > channels)
        return;
    const auto key = [prefix](int n) { return QString::fromLatin1(prefix) + QString::number(n); };
    if (channel > 0) {
        model->setItemData(key(channel), integer(f[3]));
    } else {
        // Channel 0 may bring a value per channel or one for all. With two channels, "ACK PP 0 1
        // 0" sets PP1 to 1 and PP2 to 0, while "ACK PP 0 1" sets both to 1.
        const bool each = f.size() >= 3 + channels;
        for (int n = 1; n <= channels; ++n)
            model->setItemData(key(n), integer(f[each ? 2 + n : 3]));
    }
    restartGui();
}

void PirraController::parseReply(QString reply, bool setAside)
{
    const QString text = ReplyText::cut(reply);
    // Has to come before the tests below, as "NACK IG" contains "ACK IG" and would be taken for a
    // success.
    if (text.contains(QLatin1String("NACK")))
        return;
    const QStringList f = text.split(QLatin1Char(' '));
    const auto has = [&text](const char *words) { return text.contains(QLatin1String(words)); };
    const auto single = [&](const char *key) {
        // The value is the third field, as in "ACK AMT 1"; a reply without one leaves the item as
        // it was.
        if (f.size() < 3)
            return;
        model->setItemData(QString::fromLatin1(key), integer(f[2]));
        restartGui();
    };
    const auto address = [&](const char *addr, const char *port) {
        if (f.size() < 4)
            return;
        model->setItemData(QString::fromLatin1(addr), f[2]);
        model->setItemData(QString::fromLatin1(port), f[3]);
        restartGui();
    };
    static const char *const silent[] = { "ACK GETPRODTYPE", "ACK GETPRODID", "ACK GETVENDORID",
        "ACK GETDEVICENAME", "ACK GETDEVICELOCK", "ACK GETCAPABILITIES", "ACK GETMAC",
        "ACK GETRXSTATUS", "ACK GETCHNLLABEL" };

    // The tests look for substrings, so order matters: "ACK MMC" must be tested before "ACK MM",
    // which it contains. An empty branch accepts the reply and changes nothing.
    if (has("ACK ID")) {
    } else if (has("ACK QUERY")) {
        for (const QString &field : f) {
            // Only name=value fields with a single equals sign count, which also skips the leading
            // words; names the model does not know are ignored.
            if (field.count(QLatin1Char('=')) != 1)
                continue;
            const int eq = field.indexOf(QLatin1Char('='));
            const QString key = field.left(eq);
            if (model->contains(key))
                model->setItemData(key, field.mid(eq + 1));
        }
        restartGui();
        // A reply that was set aside still updates the model but does not advance the start-up
        // sequence.
        if (!setAside)
            emit nextState();
    } else if (has("ACK DEFAULTS")) {
    } else if (has("ACK PP")) {
        channelReply(f, "PP", 2);
    } else if (has("ACK IG")) {
        channelReply(f, "IG", 2);
    } else if (has("ACK IM")) {
        channelReply(f, "IM", 3);
    } else if (has("ACK OM")) {
        single("OM1");
    } else if (has("ACK AMT")) {
        single("AMT");
    } else if (has("ACK LPT")) {
        single("LPT");
    } else if (has("ACK MMC")) {
        // The values in this reply are not read; the full mixer state is requested instead, and
        // the ACK MM branch stores it.
        if (hasDevice())
            plugin->queueAsciiGet(deviceName(), QByteArrayLiteral("MM\r"));
        if (!setAside)
            emit nextState();
    } else if (has("ACK MM")) {
        // A short mixer reply is dropped and does not advance the sequence either.
        if (f.size() < 10)
            return;
        // "ACK MM 3 2 00 9c 9c 00 9c 9c" has ten fields, and the six from index 4 on become MIX,
        // in the same form the set command takes.
        model->setItemData(QStringLiteral("MIX"), f.mid(4, 6).join(QLatin1Char(' ')));
        restartGui();
        if (!setAside)
            emit nextState();
    } else if (has("ACK SD")) {
        single("SD");
    } else if (has("ACK MODEL") || has("ACK PELKO")) {
    } else if (has("ACK CMM")) {
        single("CMM");
    } else if (has("ACK CA")) {
        address("CA", "CP");
    } else if (has("ACK MC")) {
    } else if (has("ACK SR")) {
        if (f.size() < 3)
            return;
        model->setItemData(QStringLiteral("SR"), f[2]);
        restartGui();
    } else if (has("ACK MA")) {
        address("MA", "MP");
    } else if (has("ACK AMM")) {
        single("AMM");
    } else if (has("ACK AA")) {
        address("AA", "AP");
    } else if (std::any_of(std::begin(silent), std::end(silent), has)) {
    } else if (has("ACK LED")) {
        single("LED");
    }
}

void PirraController::emitUpdateGui()
{
    // The timer repeats, so it is stopped here and stays off until the next stored reply.
    guiRefreshTimer.stop();
    emit updateGui();
    const auto text = [this](const char *key) { return model->item(QString::fromLatin1(key))->value().toString(); };
    const auto on = [this](const char *key) { return model->item(QString::fromLatin1(key))->value().toInt() != 0; };
    // The control listener follows CMM and the gateway listener AMM; metering is always on.
    setupMulticast(Control, text("CA"), text("CP"), on("CMM"));
    setupMulticast(Gateway, text("AA"), text("AP"), on("AMM"));
    setupMulticast(Metering, text("MA"), text("MP"), true);
}

void PirraController::dropSocket(int listener)
{
    // A reference, so that clearing it at the end empties the array slot itself.
    QUdpSocket *&s = sockets[listener];
    if (!s)
        return;
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(plugin ? plugin->netInterface() : 0);
    // Uses the stored address, which must still be the one the socket joined.
    s->leaveMulticastGroup(QHostAddress(addresses[listener]), iface);
    disconnect(s, &QUdpSocket::readyRead, this, nullptr);
    s->close();
    delete s;
    s = nullptr;
}

// Brings one listener into line with the given settings. Disabling drops the socket and clears the
// stored address and port; a change of either replaces the socket.
void PirraController::setupMulticast(int listener, QString address, QString port, bool enabled)
{
    if (listener < 0 || listener > 2)
        return;
    QUdpSocket *&s = sockets[listener];
    if (!enabled) {
        if (!s)
            return;
        dropSocket(listener);
        addresses[listener].clear();
        ports[listener].clear();
        return;
    }
    // This runs after every refresh, so unchanged settings return here instead of leaving and
    // rejoining the group.
    if (s && address == addresses[listener] && port == ports[listener])
        return;
    // Must come before the new address is stored, because leaving the old group needs the old one.
    dropSocket(listener);
    addresses[listener] = address;
    ports[listener] = port;
    s = new QUdpSocket(this);
    bool ok = false;
    const quint16 number = port.toUShort(&ok);
    // Sharing is needed because the three listeners may use the same port, as they do with the
    // initial values.
    s->bind(QHostAddress::AnyIPv4, ok ? number : 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    s->joinMulticastGroup(QHostAddress(address),
        QNetworkInterface::interfaceFromIndex(plugin ? plugin->netInterface() : 0));
    // Indexed by listener, so the order has to match the Control, Gateway and Metering constants.
    static const char *const readers[] = { SLOT(readPendingMulticastControl()),
        SLOT(readPendingMulticastPelko()), SLOT(readPendingMulticastMetering()) };
    connect(s, SIGNAL(readyRead()), this, readers[listener]);
}

bool PirraController::fromDevice(const QHostAddress &sender) const
{
    if (!hasDevice())
        return false;
    const QHostAddress device = plugin->device()->address();
    // A device without an address matches no sender. An IPv4 sender reported in IPv6-mapped form
    // still equals the plain IPv4 address.
    return !device.isNull() && sender.isEqual(device, QHostAddress::ConvertV4MappedToIPv4);
}

void PirraController::readPending(int listener)
{
    QUdpSocket *s = sockets[listener];
    if (!s || !s->hasPendingDatagrams())
        return;
    const QNetworkDatagram d = s->receiveDatagram(s->pendingDatagramSize());
    const QByteArray payload = d.data();
    // Other hosts can send to the same group, so datagrams that do not come from the device are
    // read and discarded.
    if (payload.isEmpty() || !fromDevice(d.senderAddress()))
        return;
    if (listener == Control)
        handleMulticastControlResponse(payload);
    else if (listener == Gateway)
        handleMulticastGateway(payload);
    else
        handleMulticastMetering(payload);
}

// readyRead() carries no argument to tell the listeners apart, so each has a slot that supplies
// its own.
void PirraController::readPendingMulticastControl() { readPending(Control); }
void PirraController::readPendingMulticastPelko() { readPending(Gateway); }
void PirraController::readPendingMulticastMetering() { readPending(Metering); }

void PirraController::handleMulticastControlResponse(QByteArray bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const QString name = deviceName();
    if (name.isEmpty() || !text.contains(name))
        return;
    QStringList f = text.split(QLatin1Char(' '));
    // The first word is replaced so that parseReply() recognises the rest: a name followed by "IG
    // 1 5" becomes "ACK IG 1 5" and sets IG1 to 5.
    f[0] = QStringLiteral("ACK");
    parseReply(f.join(QLatin1Char(' ')));
}

void PirraController::handleMulticastGateway(QByteArray bytes)
{
    // The device's name, one separator, then the gateway device's lines.
    const QString text = QString::fromUtf8(bytes);
    const QString name = deviceName();
    const int at = name.isEmpty() ? -1 : text.indexOf(name);
    if (at < 0)
        return;
    const QStringList lines = text.mid(at + name.size() + 1).split(QLatin1Char('\r'));
    for (const QString &line : lines) {
        // Lines with NACK pass this test too and are sorted out in the next method.
        if (line.contains(QLatin1String("ACK")))
            handleMulticastPelkoPassthrough(line.toLatin1());
    }
}

void PirraController::handleMulticastPelkoPassthrough(QByteArray bytes)
{
    const QString text = QString::fromLatin1(bytes);
    // An accepted MODEL reply also announces its third field through getPlugin; the message itself
    // is forwarded in any case, refusals included.
    if (!text.contains(QLatin1String("NACK")) && text.contains(QLatin1String("MODEL"))) {
        const QStringList f = text.split(QLatin1Char(' '));
        if (f.size() >= 3 && plugin)
            emit plugin->getPlugin(f[2]);
    }
    emit recvPelkoMessage(bytes);
}

void PirraController::handleMulticastMetering(QByteArray bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const QString name = deviceName();
    if (name.isEmpty() || !text.contains(name))
        return;
    // The first word is skipped; the remaining fields are expected as name=value.
    const QStringList f = text.split(QLatin1Char(' ')).mid(1);
    for (const QString &field : f) {
        if (!field.contains(QLatin1Char('=')))
            continue;
        const QStringList parts = field.split(QLatin1Char('='));
        // The value is hexadecimal: RX1=1f stores 31 in METER_RX1. Fields naming neither RX nor TX
        // are passed over.
        if (parts[0].contains(QLatin1String("RX")) || parts[0].contains(QLatin1String("TX")))
            model->setItemData(QStringLiteral("METER_") + parts[0], integer(parts[1], 16));
    }
    // Emitted directly, so the meters do not wait for the refresh timer.
    emit updateMeters();
}

