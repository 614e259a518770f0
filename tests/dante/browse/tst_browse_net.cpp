// A browse object in the private test network: python3-zeroconf publishes the Dante adverts
// of a simulated device and a SAP announcer sends AES67 sessions; what the object reports is
// checked against what they sent, and our SAP and SDP reading against tshark's on the same
// packets.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <functional>
#include <net/if.h>
#include <sys/select.h>

#include "Capture.h"
#include "browse_events.h"
#include "dante/db_browse.h"
#include "dante/dcl_domain_core.h"
#include "dante/dt_dnssd.h"

namespace {

// Filled by onNode(), which is a plain function and cannot reach the test object. A test clears it
// before the step whose changes it wants to see.
QStringList events;

// Runs inside pumpOnce(). The text is made here and now, so a test can compare a removed node
// without keeping a pointer to it.
void onNode(db_browse_t *, const db_browse_node_t *node, uint32_t change)
{
    events << browsetest::changeText(change) + " " + browsetest::nodeText(node, true);
}

// Outside any managed domain, with ad hoc and SAP browsing allowed.
uint32_t coreMode(void *)
{
    return DCL_DOMAIN_MODE_HANDLER;
}

void coreDomain(void *, dcl_domain_info_t *info)
{
    memset(info->id.data, 0xFF, sizeof info->id.data);
    info->flags = DCL_DOMAIN_FLAG_ADHOC_ALLOWED | DCL_DOMAIN_FLAG_SAP;
    info->permissions = 1;
}

// Eight bytes in memory order as 16 lower-case digits, such as 001dc1fffe000001.
QString hex(const dante_id64_t &id)
{
    return QByteArray(reinterpret_cast<const char *>(id.data), 8).toHex();
}

} // namespace

// The slots run in the order declared and share one browse object, so that order matters:
// deviceGoesAway() withdraws the device that the tests before it look at, and sapAgainstTshark()
// ends the capture begun in initTestCase().
class TestBrowseNet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void devicesAppear();
    void portZero();
    void oneResolveAtATime();
    void deviceChanges();
    void labelsComeAndGo();
    void recordQueries();
    void deviceGoesAway();
    void sapStreams();
    void sapAgainstTshark();

private:
    bool pumpUntil(const std::function<bool()> &condition, int ms = 30000);
    void pumpOnce();
    QJsonObject control(const QJsonObject &request);
    db_browse_device_t *device(const char *name);
    db_browse_sdp_t *sdp(const QString &name);

    // Owns the event loop that pumpOnce() turns; browse and core are both built on it, so it is
    // deleted last.
    aud_env_t *env = nullptr;
    dcl_domain_core core;
    db_browse_t *browse = nullptr;
    // Belongs to browse and is not deleted on its own.
    db_browse_network_t *net = nullptr;
    QTemporaryDir dir;
    QProcess capture;
};

// One turn of the environment's own event loop: ready sockets, then deferred work, then timers.
// Qt's loop does not drive it, so the browse object makes no progress while a test does anything
// else.
void TestBrowseNet::pumpOnce()
{
    aud_event_loop_t *loop = aud_env_get_event_loop(env);
    aud_socket_set_t set;
    aud_socket_set_clear(&set);
    aud_event_loop_export_sockets(loop, AUD_EVENT_SET_READ, &set);
    // At most 20 ms, so that deferred work and timers get their turn when no packet comes.
    timeval tv = {0, 20000};
    // select() overwrites the set it is given, so it works on a copy.
    fd_set fds = set.fds;
    int n = select(set.max_fd + 1, &fds, nullptr, nullptr, &tv);
    if (n > 0) {
        // The dispatcher gets the same set with just the readable descriptors left in it. On a
        // timeout or an error this is skipped and the rest of the turn still runs.
        aud_socket_set_t ready = set;
        ready.fds = fds;
        aud_event_loop_dispatch_sockets(loop, AUD_EVENT_SET_READ, &ready);
    }
    aud_event_loop_run_deferred(loop);
    aud_time_t now;
    aud_time_now(&now);
    aud_event_loop_run_timers(loop, &now);
}

// The condition is tested before the clock, so one that already holds needs no pump, and one that
// comes true in the last pump still counts. The default limit is 30 seconds.
bool TestBrowseNet::pumpUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        pumpOnce();
    }
    return true;
}

// Sends one request to the simulator as a line of JSON and waits for one line back, over a new
// connection each time. Failures come back as an object with ok set to false, and an answer that
// does not parse gives an empty object, whose ok also reads as false; callers therefore need to
// check just that one value.
QJsonObject TestBrowseNet::control(const QJsonObject &request)
{
    QLocalSocket s;
    s.connectToServer(QString("/tmp/tavro-browse-%1.sock").arg(qEnvironmentVariable("TESTNET_DEV_NS")));
    if (!s.waitForConnected(5000))
        return {{"ok", false}, {"error", "no control socket"}};
    s.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // The 10 seconds are for each wait and start again whenever data comes in, even if the line is
    // not complete yet.
    while (!s.canReadLine())
        if (!s.waitForReadyRead(10000))
            return {{"ok", false}, {"error", "no answer"}};
    return QJsonDocument::fromJson(s.readLine()).object();
}

// Finds a device by its exact spelling, or gives null. A later pump can remove the device, so the
// wait conditions look it up afresh each time instead of holding on to the pointer.
db_browse_device_t *TestBrowseNet::device(const char *name)
{
    for (uint32_t i = 0; i < db_browse_network_get_num_devices(net); ++i)
        if (!strcmp(db_browse_network_device_at_index(net, i)->name, name))
            return db_browse_network_device_at_index(net, i);
    return nullptr;
}

// Looks for the session name inside the description, not the node's key; with two sessions of one
// name the first is returned.
db_browse_sdp_t *TestBrowseNet::sdp(const QString &name)
{
    for (uint32_t i = 0; i < db_browse_network_get_num_sdps(net); ++i) {
        db_browse_sdp_t *s = db_browse_network_sdp_at_index(net, i);
        if (name == dante_sdp_get_description(s->sdp)->name)
            return s;
    }
    return nullptr;
}

void TestBrowseNet::initTestCase()
{
    // A skip here skips all the tests, but cleanupTestCase() still runs, with browse and env null.
    if (!qEnvironmentVariableIsSet("TESTNET_DEV_NS"))
        QSKIP("runs inside the private test network");
    // our own copy of what tshark sees, read back at the end
    QVERIFY(startCapture(capture, {"-q", "-i", qEnvironmentVariable("TESTNET_HOST_IF", "tvh0"), "-f",
                                   "udp port 9875", "-c", "8", "-a", "duration:60"},
                         dir.filePath("sap.pcap")));
    // The condition holds at once, so nothing is pumped. That matters, as env is still null here
    // and pumpOnce() would use it.
    QVERIFY(pumpUntil([] { return true; }));
    QElapsedTimer t;
    t.start();
    // The simulator may still be starting, so it is asked every 200 ms for up to 20 seconds. The
    // loop ends either way, which is why the ping is repeated below as the real check.
    while (!control({{"op", "ping"}}).value("ok").toBool() && t.elapsed() < 20000)
        QTest::qWait(200);
    QVERIFY2(control({{"op", "ping"}}).value("ok").toBool(), "simulator control");

    QCOMPARE(int(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &env)), 0);
    // Handlers that are not set here stay null.
    dcl_domain_core_ops_t ops = {};
    ops.get_mode = coreMode;
    ops.get_current_domain = coreDomain;
    QCOMPARE(int(dcl_domain_core_init(&core, env, &ops)), 0);
    QCOMPARE(int(db_browse_new_on_core(env, &core, 0xFF, &browse)), 0);
    QCOMPARE(int(db_browse_set_socket_limit(browse, 130)), 0);
    // The callback is in place before the start, so that events holds the first adverts too.
    db_browse_set_node_changed_callback(browse, onNode);
    net = db_browse_get_network(browse);
    db_browse_config_t config;
    db_browse_config_init(&config);
    config.interface_indexes[0] = if_nametoindex(qPrintable(qEnvironmentVariable("TESTNET_HOST_IF", "tvh0")));
    // An unknown interface name gives index 0.
    QVERIFY(config.interface_indexes[0]);
    QCOMPARE(int(db_browse_start(browse, &config)), 0);
    // These two match the ad hoc and SAP flags that coreDomain() hands out.
    QCOMPARE(db_browse_get_browsers(browse), uint32_t(DB_BROWSE_HAS_ADHOC | DB_BROWSE_HAS_SAP));
}

// Taken down in the reverse order of building: the browse object uses the core and the
// environment, and the core uses the environment.
void TestBrowseNet::cleanupTestCase()
{
    if (browse) {
        db_browse_stop(browse);
        db_browse_delete(browse);
        dcl_domain_core_release(&core);
    }
    aud_env_delete(env);
    // The capture may have ended already, at its limit of eight packets or 60 seconds, or in
    // sapAgainstTshark().
    if (capture.state() != QProcess::NotRunning) {
        capture.terminate();
        capture.waitForFinished(5000);
    }
}

void TestBrowseNet::devicesAppear()
{
    // The adverts of one device arrive one by one, so the test waits for all of them before it
    // reads any field. 0x2D is 0x20 + 0x08 + 0x04 + 0x01, four kinds of advert that must all be
    // there, and both channels must have been seen as well.
    QVERIFY(pumpUntil([this] {
        db_browse_device_t *d = device("Marvo-1");
        return d && (d->flags & 0x2D) == 0x2D && d->num_channels == 2
               && d->channels[0]->flags && d->channels[1]->flags;
    }));
    db_browse_device_t *d = device("Marvo-1");
    // This is the host name that recordQueries() resolves, marvo-factory.local., without its
    // domain.
    QCOMPARE(QByteArray(d->default_name), QByteArray("marvo-factory"));
    QCOMPARE(d->routing.port, uint16_t(4440));
    QCOMPARE(d->routing.arcp_version.major, uint8_t(2));
    QCOMPARE(d->routing.arcp_version.patch, uint16_t(9));
    QCOMPARE(QByteArray(d->routing.router_info), QByteArray("Ulvo"));
    QCOMPARE(d->conmon.port, uint16_t(8810));
    QCOMPARE(hex(d->conmon.device_id), QString("001dc1fffe000001"));
    QCOMPARE(d->conmon.process, uint16_t(3));
    QCOMPARE(d->conmon.channels, 2u);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(db_browse_device_get_model_id(d)->data)),
             QByteArray("Marvo"));
    QCOMPARE(d->via.port, uint16_t(9000));
    QCOMPARE(d->via.current_version.minor, uint8_t(4));
    QCOMPARE(hex(d->safe_mode.device_id), QString("001dc1fffe000001"));
    QCOMPARE(QByteArray(d->channels[0]->name), QByteArray("Mic 1"));
    QCOMPARE(d->channels[1]->id, uint16_t(2));
    QCOMPARE(d->channels[1]->sample_rate, 48000u);
    QCOMPARE(d->channels[1]->encodings.pcm_widths, uint16_t(0x0C)); // 24 and 32 bits
    // One interface is configured, at index 0, so the bits for the second network stay empty.
    QVERIFY(d->network_flags[0] && !d->network_flags[1]);
    // Whichever advert came first made the device; the others must have been merged into it and
    // not have added it again.
    QCOMPARE(events.count("added device Marvo-1"), 1);
}

void TestBrowseNet::portZero()
{
    // routing, conmon and channel adverts on port 0 are not taken; a safe-mode one is
    QVERIFY(pumpUntil([this] {
        db_browse_device_t *d = device("Zero-1");
        return d && (d->flags & DB_BROWSE_TYPE_SAFE_MODE);
    }));
    db_browse_device_t *d = device("Zero-1");
    // The whole word is compared and not one bit, so any advert wrongly taken would show.
    QCOMPARE(d->flags, uint32_t(DB_BROWSE_TYPE_SAFE_MODE));
    QCOMPARE(d->safe_mode.value, uint16_t(1));
    QCOMPARE(d->safe_mode.process, uint16_t(7));
    QCOMPARE(d->num_channels, 0u);
}

void TestBrowseNet::oneResolveAtATime()
{
    // six browse sockets and one for resolving
    db_browse_t *narrow = nullptr;
    // A second browse object on the same environment and core, so pumpOnce() serves both. It has
    // no callback and leaves events alone.
    QCOMPARE(int(db_browse_new_on_core(env, &core, 0x3F, &narrow)), 0);
    // The mask 0x3F has six bits set, one for each browse socket; a limit of 6 would leave none
    // for resolving, and 7 leaves exactly one.
    QCOMPARE(int(db_browse_set_socket_limit(narrow, 6)), int(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(int(db_browse_set_socket_limit(narrow, 7)), 0);
    db_browse_config_t config;
    db_browse_config_init(&config);
    config.interface_indexes[0] = if_nametoindex(qPrintable(qEnvironmentVariable("TESTNET_HOST_IF", "tvh0")));
    QCOMPARE(int(db_browse_start(narrow, &config)), 0);
    db_browse_network_t *other = db_browse_get_network(narrow);
    // With one socket to resolve on, the adverts have to take turns, and the device must still
    // become complete. device() looks in net, so the other network is searched by hand.
    QVERIFY(pumpUntil([other] {
        for (uint32_t i = 0; i < db_browse_network_get_num_devices(other); ++i) {
            db_browse_device_t *d = db_browse_network_device_at_index(other, i);
            if (!strcmp(d->name, "Marvo-1"))
                return (d->flags & 0x2D) == 0x2D && d->num_channels == 2;
        }
        return false;
    }));
    db_browse_stop(narrow);
    db_browse_delete(narrow);
}

// Two values in two different adverts are changed, the process from 3 to 4 and the router info
// from Ulvo to Ulvo X. The wait is for both, since they need not arrive together. The device has
// to be updated in place, without being removed and added again.
void TestBrowseNet::deviceChanges()
{
    events.clear();
    QVERIFY(control({{"op", "dante_update"}, {"device", "Marvo-1"},
                     {"dante", QJsonObject{{"process", 4}, {"router_info", "Ulvo X"}}}})
                .value("ok").toBool());
    QVERIFY2(pumpUntil([this] {
        db_browse_device_t *d = device("Marvo-1");
        return d && d->conmon.process == 4 && !strcmp(d->routing.router_info, "Ulvo X");
    }), qPrintable(events.join(", ")));
    QVERIFY(events.contains("changed device Marvo-1"));
    QVERIFY(!events.contains("removed device Marvo-1"));
}

void TestBrowseNet::labelsComeAndGo()
{
    events.clear();
    QVERIFY(control({{"op", "dante_update"}, {"device", "Marvo-1"},
                     {"dante", QJsonObject{{"tx_labels", QJsonObject{{"2", "Vocal"}}}}}})
                .value("ok").toBool());
    // The label was sent for channel 2, which stands at index 1 because channels are ordered by
    // id.
    QVERIFY(pumpUntil([this] {
        db_browse_device_t *d = device("Marvo-1");
        return d && d->num_channels == 2 && d->channels[1]->num_labels == 1;
    }));
    QCOMPARE(QByteArray(device("Marvo-1")->channels[1]->labels[0]->name), QByteArray("Vocal"));
    // A null value takes the labels and the safe-mode advert away again.
    QVERIFY(control({{"op", "dante_update"}, {"device", "Marvo-1"},
                     {"dante", QJsonObject{{"tx_labels", QJsonValue::Null}, {"safe_mode", QJsonValue::Null}}}})
                .value("ok").toBool());
    QVERIFY(pumpUntil([this] {
        db_browse_device_t *d = device("Marvo-1");
        return d && d->channels[1]->num_labels == 0 && !(d->flags & DB_BROWSE_TYPE_SAFE_MODE);
    }));
    QCOMPARE(events.filter("label"), QStringList({"added label Vocal", "removed label Vocal"}));
    // A label that comes or goes is reported as itself and not as a change of its channel. Losing
    // the safe-mode advert is a change of the device, as the next check shows.
    QCOMPARE(events.filter("channel"), QStringList());
    QVERIFY(!events.filter("device").isEmpty());
    QVERIFY(!events.contains("removed device Marvo-1"));
}

namespace {
// What onSrv() has gathered over all its calls.
struct Answer {
    QByteArray host;
    uint16_t port = 0;
    uint32_t flags = 0;
};
// The SRV and TXT records may come in separate calls, so the flags are added up. A call that
// brings no SRV record fails to give a target and leaves the host and port found earlier as they
// are.
void onSrv(dt_dnssd_query_t *q, void *context, uint32_t flags)
{
    auto *a = static_cast<Answer *>(context);
    a->flags |= flags;
    // The target is written into this local buffer, so it is copied into the answer before the
    // function returns.
    char host[DT_DNSSD_HOST_SIZE];
    dt_dnssd_srv_target_t t = {host, 0};
    if (dt_dnssd_query_srv_target(q, flags, &t) == AUD_SUCCESS) {
        a->host = host;
        a->port = t.port;
    }
}
} // namespace

void TestBrowseNet::recordQueries()
{
    dt_dnssd_t *handle = nullptr;
    QCOMPARE(dnssd_init_shared(env, &handle, 0), 0);
    Answer answer;
    dt_dnssd_query_t *q = dt_dnssd_query_service(handle, "Marvo-1._netaudio-cmc._udp.local.", onSrv, &answer);
    QVERIFY(q);
    // Both halves are awaited, the port from the SRV record and the flag for the TXT record.
    QVERIFY(pumpUntil([&] { return answer.port != 0 && (answer.flags & DT_DNSSD_TXT_ADDED); }));
    QCOMPARE(answer.host, QByteArray("marvo-factory.local."));
    QCOMPARE(answer.port, uint16_t(8810));
    // The query runs on the handle, so it is released before processing stops.
    dt_dnssd_query_release(q);
    dt_dnssd_stop_processing(handle);

    uint32_t address = 0;
    // Ten seconds; the call does its own waiting and is not wrapped in pumpUntil().
    const aud_time_t limit = {10, 0};
    QCOMPARE(int(dnssd_gethostbyname(env, "marvo-factory.local.", &address, &limit, AUD_TRUE)), 0);
    in_addr a;
    // The address is already in network byte order and is used as it is.
    a.s_addr = address;
    QCOMPARE(QString(inet_ntoa(a)), QString("192.0.2.12"));
    const aud_time_t brief = {1, 0};
    QCOMPARE(int(dnssd_gethostbyname(env, "nobody-here.local.", &address, &brief, AUD_TRUE)),
             int(AUD_ERR_NOTFOUND));
}

void TestBrowseNet::deviceGoesAway()
{
    events.clear();
    QVERIFY(control({{"op", "dante_withdraw"}, {"device", "Marvo-1"}}).value("ok").toBool());
    QVERIFY(pumpUntil([this] { return !device("Marvo-1"); }));
    // The channels are reported as removed one by one, and the device itself comes last.
    QVERIFY(events.contains("removed channel 1 Mic 1"));
    QVERIFY(events.contains("removed channel 2 Mic 2"));
    QCOMPARE(events.last(), QString("removed device Marvo-1"));
    QCOMPARE(db_browse_network_get_num_devices(net), 1u); // Zero-1 stays
    QVERIFY(device("Zero-1"));
}

void TestBrowseNet::sapStreams()
{
    QVERIFY(pumpUntil([this] { return sdp("AES-1 Stage") && sdp("AES-1 Mono"); }));
    // The description belongs to the node, so stage must not be used any more once the stream is
    // stopped below.
    const sdp_session_t *stage = dante_sdp_get_description(sdp("AES-1 Stage")->sdp);
    QCOMPARE(stage->session_id, 11u);
    in_addr a;
    a.s_addr = stage->origin_address;
    QCOMPARE(QString(inet_ntoa(a)), QString("192.0.2.10"));
    QCOMPARE(stage->num_media, uint8_t(1));
    a.s_addr = stage->media[0].address;
    QCOMPARE(QString(inet_ntoa(a)), QString("239.69.1.2"));
    QCOMPARE(stage->media[0].ttl, uint8_t(32));
    QCOMPARE(stage->media[0].port, uint16_t(5004));
    QCOMPARE(stage->media[0].bits, uint16_t(24));
    QCOMPARE(stage->media[0].channels, uint16_t(8));
    QCOMPARE(stage->media[0].sample_rate, 48000u);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(stage->media[0].ptp_gmid), 6).toHex(),
             QByteArray("001122334455"));
    // announced without a payload type and with a mono rtpmap
    const sdp_session_t *mono = dante_sdp_get_description(sdp("AES-1 Mono")->sdp);
    QCOMPARE(mono->media[0].channels, uint16_t(1));
    QCOMPARE(mono->media[0].port, uint16_t(5006));

    events.clear();
    QVERIFY(control({{"op", "sap_stop"}, {"stream", "AES-1 Stage"}, {"delete", true}}).value("ok").toBool());
    QVERIFY(pumpUntil([this] { return !sdp("AES-1 Stage"); }));
    // The whole list is compared, so an event for the other stream or for a device would fail this
    // too.
    QCOMPARE(events, QStringList({"removed sdp AES-1 Stage"}));
    QVERIFY(sdp("AES-1 Mono"));
}

void TestBrowseNet::sapAgainstTshark()
{
    // The file is complete only when tshark has ended, so it is stopped before the packets are
    // read back.
    if (capture.state() != QProcess::NotRunning) {
        capture.terminate();
        QVERIFY(capture.waitForFinished(10000));
    }
    QProcess read;
    // The order of the fields here fixes the indexes below, from f[0] for the payload to f[10] for
    // the media format.
    read.start("tshark", {"-r", dir.filePath("sap.pcap"), "-T", "fields", "-E", "separator=|", "-e",
                          "udp.payload", "-e", "sap.flags.t", "-e", "sap.message_identifier_hash", "-e",
                          "sdp.owner.sessionid", "-e", "sdp.owner.version", "-e", "sdp.owner.address", "-e",
                          "sdp.session_name", "-e", "sdp.connection_info.address", "-e", "sdp.media.port", "-e",
                          "sdp.sample_rate", "-e", "sdp.media.format"});
    QVERIFY(read.waitForFinished(30000));
    const QList<QByteArray> lines = read.readAllStandardOutput().trimmed().split('\n');
    // Empty output still splits into one empty line, so asking for two also catches a capture with
    // nothing in it.
    QVERIFY2(lines.size() >= 2, read.readAllStandardError().constData());
    int compared = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split('|');
        QCOMPARE(f.size(), 11);
        // tshark prints the payload as hex digits; turned back into bytes, it lets our parser read
        // the very packet that tshark read.
        const QByteArray bytes = QByteArray::fromHex(f[0]);
        db_sap_header_t h;
        const char *text = nullptr;
        size_t length = 0;
        QCOMPARE(int(parse_sap_header(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                                      &h, &text, &length)),
                 0);
        QCOMPARE(QByteArray::number(h.message_type), f[1]);
        // the key is the hash with byte 3 as its high byte; tshark reads the field big-endian
        const uint16_t wire = uint16_t(f[2].toUInt(nullptr, 0));
        // If tshark shows 0x1234, the key is 0x3412.
        QCOMPARE(h.hash, uint16_t((wire >> 8) | (wire << 8)));
        if (f[3].isEmpty())
            continue; // not dissected as SDP by tshark
        dante_sdp_t *record = nullptr;
        QCOMPARE(int(dante_sdp_new(text, length, &record)), 0);
        const sdp_session_t *s = dante_sdp_get_description(record);
        QCOMPARE(QByteArray::number(qulonglong(s->session_id)), f[3]);
        QCOMPARE(QByteArray::number(qulonglong(s->session_version)), f[4]);
        in_addr a;
        a.s_addr = s->origin_address;
        QCOMPARE(QByteArray(inet_ntoa(a)), f[5]);
        QCOMPARE(QByteArray(s->name), f[6]);
        a.s_addr = s->media[0].address;
        // A field that occurs more than once in a packet is printed as a list with commas; the
        // first entry belongs to the first media.
        QCOMPARE(QByteArray(inet_ntoa(a)), f[7].split(',').first());
        QCOMPARE(QByteArray::number(s->media[0].port), f[8]);
        QCOMPARE(QByteArray::number(s->media[0].sample_rate), f[9].split(',').first());
        // The format text ends in a dash and the payload type, as in -96 for type 96.
        QVERIFY(f[10].split(',').first().endsWith("-" + QByteArray::number(s->media[0].payload_type)));
        // s points into the record, so this comes after its last use.
        dante_sdp_delete(record);
        ++compared;
    }
    // Lines without SDP are passed over, so without this check the test could succeed having
    // compared nothing.
    QVERIFY(compared > 0);
}

QTEST_GUILESS_MAIN(TestBrowseNet)
#include "tst_browse_net.moc"
