// The conmon client end to end against the simulated local conmon server, run as a process:
// connect, register, subscribe, a command to a simulated device and its reply, metering.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

#include "conmon_test_support.h"

extern "C" {
#include <dante/conmon_client.h>
}

using namespace conmontest;

#include "ConmonRecorder.h"
#include "TestChild.h"

namespace {

using Received = ConmonRecorder::Received;
using Context = ConmonRecorder;

// The client takes plain C function pointers, so these carry no object; the recorder to fill is
// handed over separately with conmon_client_set_context().
constexpr auto onResponse = &ConmonRecorder::onResponse;
constexpr auto onMessage = &ConmonRecorder::onMessage;

// Marks the maker's own commands, which are plain text, as opposed to requests under
// CONMON_VENDOR_ID_DANTE with a binary body.
const conmon_vendor_id_t velmar = {{'V', 'e', 'l', 'm', 'a', 'r', 'T', 0}};

} // namespace

// Each test calls startSim() and then startClient(), because the client connects to the port that
// startSim() picked. Replies are only handled while the dcl is pumped, which answer() and
// pumpUntil() do. QtTest uses one object for both tests, so init() and cleanup() must bring the
// members back to a fresh state.
class TestConmonSim : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandReplyAndMetering();
    void oldServer();

private:
    void startSim(const QJsonObject &settings);
    void startClient();
    // Runs a request and waits for its answer.
    aud_error_t answer(const std::function<aud_error_t()> &send);

    // Holds the configuration, the log and the ready file. It lives as long as the test object, so
    // files of the first test are still there in the second.
    QTemporaryDir dir;
    TestChild sim;
    uint16_t port = 0;
    dcl_t *dcl = nullptr;
    // Null while no client exists, which is how cleanup() knows whether there is one to delete.
    conmon_client_t *client = nullptr;
    Context context;
};

void TestConmonSim::init()
{
    // Drops answers and messages of the previous test. The object stays at the same address, which
    // is the one given to the client.
    context = Context();
    QCOMPARE(dcl_new(&dcl), aud_error_t(AUD_SUCCESS));
}

// Also runs after a failed test, so it has to cope with a client that was never made and a
// simulator that never started.
void TestConmonSim::cleanup()
{
    if (client)
        conmon_client_delete(client);
    client = nullptr;
    // The client was created on this dcl, so it has to be deleted first.
    dcl_delete(dcl);
    if (sim.state() != QProcess::NotRunning) {
        sim.terminate();
        // Waits for the process to end, since the same QProcess object cannot start another one
        // while it is running.
        sim.waitForFinished(5000);
    }
}

void TestConmonSim::startSim(const QJsonObject &settings)
{
    port = freeUdpPort();
    // The tests look for these values again: the command's reply text, the firmware version
    // "1.2.3" as 0x01020003, and the two level arrays with counts 2 and 3.
    QJsonObject device{
        {"name", "Marvo-1"},
        {"model", "MARVO"},
        {"mac", "00:1d:c1:01:02:03"},
        {"address", "127.0.0.1"},
        {"commands", QJsonObject{{"VERSION", "ACK VERSION=2.13 build5\r"}}},
        {"dante", QJsonObject{{"version", 0x0709}, {"firmware_version", "1.2.3"}}},
        {"metering", QJsonObject{{"format", 3},
                                 {"levels", QJsonArray{QJsonArray{1, 2}, QJsonArray{3, 4, 5}}}}},
    };
    // The caller's settings go in first, so the keys set below win over equal ones.
    QJsonObject config = settings;
    config["conmon_port"] = port;
    config["conmon_metering_ms"] = 20;
    config["devices"] = QJsonArray{device};
    QFile file(dir.filePath("devices.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(config).toJson());
    // Closing writes out buffered data; the simulator must find the complete file when it starts.
    file.close();
    const QString ready = dir.filePath("ready");
    // A ready file left by the previous test would end the wait below before the new server is up.
    QFile::remove(ready);
    // Python's -m option looks for the module in the working directory.
    sim.setWorkingDirectory(TAVRO_SIM_DIR);
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start("/usr/bin/python3", {"-m", "tavro_sim", "--config", file.fileName(), "--only",
                                   "conmon_server", "--log", dir.filePath("sim.log"), "--ready",
                                   ready});
    QVERIFY(sim.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Looks every 20 ms for at most 10 seconds. The check after the loop decides, whatever ended
    // the wait.
    while (!QFile::exists(ready) && timer.elapsed() < 10000 && sim.state() == QProcess::Running)
        QThread::msleep(20);
    QVERIFY2(QFile::exists(ready), "the simulator did not start");
}

void TestConmonSim::startClient()
{
    conmon_client_config_t *config = conmon_client_config_new("Tavro-CP CONMON");
    conmon_client_config_enable_metering(config, AUD_TRUE);
    // The address is expected in network order, hence htonl.
    aud_socket_address_init(&config->server_address, htonl(INADDR_LOOPBACK), port);
    QCOMPARE(conmon_client_new(dcl, config, &client), aud_error_t(AUD_SUCCESS));
    // The configuration stays the caller's and is released once the client has been created from
    // it.
    aud_free(config);
    // Must come before the connect, whose answer is already recorded through this context.
    conmon_client_set_context(client, &context);
    QCOMPARE(answer([&] { return conmon_client_connect(client, onResponse, nullptr); }),
             aud_error_t(AUD_SUCCESS));
    QVERIFY(conmon_client_is_local_ready(client));
}

// An error from the call itself and an error in the later answer both come back as the return
// value, so callers cannot tell them apart. Only the answers are cleared here; messages that
// arrive while pumping stay in context.messages.
aud_error_t TestConmonSim::answer(const std::function<aud_error_t()> &send)
{
    context.done.clear();
    const aud_error_t sent = send();
    if (sent != AUD_SUCCESS)
        return sent;
    if (!pumpUntil(dcl, [&] { return !context.done.empty(); }))
        return AUD_ERR_TIMEDOUT;
    return context.done.front();
}

void TestConmonSim::commandReplyAndMetering()
{
    startSim(QJsonObject());
    startClient();
    const conmon_server_version_t *version = conmon_client_get_server_version(client);
    QVERIFY(version);
    QCOMPARE(QString("%1.%2.%3").arg(version->major).arg(version->minor).arg(version->build),
             QString("4.0.3"));

    // Registering sets the message callback for one channel type, so status and metering each need
    // their own call. Subscribing is a separate step that follows.
    QCOMPARE(answer([&] {
                 return conmon_client_register_monitoring_messages(
                     client, onResponse, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                     CONMON_CHANNEL_DIRECTION_RX, onMessage);
             }),
             aud_error_t(AUD_SUCCESS));
    QCOMPARE(answer([&] {
                 return conmon_client_register_monitoring_messages(
                     client, onResponse, nullptr, CONMON_CHANNEL_TYPE_METERING,
                     CONMON_CHANNEL_DIRECTION_RX, onMessage);
             }),
             aud_error_t(AUD_SUCCESS));
    QCOMPARE(answer([&] {
                 return conmon_client_subscribe_global(client, onResponse, nullptr,
                                                       CONMON_CHANNEL_TYPE_STATUS);
             }),
             aud_error_t(AUD_SUCCESS));

    // A maker command and the device's reply.
    QCOMPARE(answer([&] {
                 // The length of 8 covers the seven letters and the carriage return, without the
                 // terminating zero.
                 return conmon_client_send_control_message(client, onResponse, nullptr, "Marvo-1",
                                                           0xFFFF, &velmar, "VERSION\r", 8, nullptr);
             }),
             aud_error_t(AUD_SUCCESS));
    // The answer above only concerns the sending. The device's reply is a message of its own and
    // may arrive later, so it needs a second wait.
    QVERIFY(pumpUntil(dcl, [&] { return !context.messages.empty(); }));
    QCOMPARE(context.messages[0].type, 2);
    QCOMPARE(context.messages[0].sender, QString("Marvo-1"));
    QCOMPARE(context.messages[0].body, QByteArray("ACK VERSION=2.13 build5\r"));

    // A Dante vendor request and its reply, read with the body accessors.
    context.messages.clear();
    conmon_message_body_t query;
    conmon_body_init_request(&query, CONMON_DANTE_OPCODE_PRODUCT_INFO_QUERY, 1000000);
    QCOMPARE(answer([&] {
                 return conmon_client_send_control_message(
                     client, onResponse, nullptr, "Marvo-1", 0xFFFF, &CONMON_VENDOR_ID_DANTE,
                     query.data, conmon_body_request_size(), nullptr);
             }),
             aud_error_t(AUD_SUCCESS));
    QVERIFY(pumpUntil(dcl, [&] { return !context.messages.empty(); }));
    QCOMPARE(context.messages[0].vendor, QByteArray("DanteLib"));
    conmon_message_body_t reply;
    // A reference into the recorded messages, so it must not be used after the list is cleared
    // further down.
    const QByteArray &bytes = context.messages[0].body;
    memcpy(reply.data, bytes.constData(), size_t(bytes.size()));
    // Only the first n bytes of reply are filled; the rest is uninitialised, so every accessor
    // must be given this size.
    const uint16_t n = uint16_t(bytes.size());
    QCOMPARE(conmon_body_get_opcode(&reply, n), uint16_t(CONMON_DANTE_OPCODE_PRODUCT_INFO));
    QCOMPARE(conmon_product_body_get_manufacturer_name(&reply, n), "Velmar Dude");
    QCOMPARE(conmon_product_body_get_model_name(&reply, n), "MARVO");
    QCOMPARE(conmon_product_body_get_firmware_version(&reply, n), 0x01020003u);

    QCOMPARE(answer([&] {
                 return conmon_client_send_control_message(client, onResponse, nullptr, "Nobody",
                                                           0xFFFF, &velmar, "VERSION\r", 8, nullptr);
             }),
             aud_error_t(AUD_ERR_NOTFOUND));

    // Metering of one device, straight to the metering channel's port. A meter read before
    // the subscription's answer has no known sender yet; those sent after it carry the name.
    QCOMPARE(answer([&] {
                 return conmon_client_subscribe(client, onResponse, nullptr,
                                                CONMON_CHANNEL_TYPE_METERING, "Marvo-1");
             }),
             aud_error_t(AUD_SUCCESS));
    // Subscribed as "Marvo-1" and looked up in lower case: the search ignores case.
    const conmon_device_status_t *entry =
        conmon_client_find_subscription(client, CONMON_CHANNEL_TYPE_METERING, "marvo-1");
    QVERIFY(entry);
    QVERIFY(entry->flags & CONMON_STATUS_FLAG_SOURCE);
    // Throws away meters that came in before the answer, so that the first one in the list is sure
    // to have a sender name.
    context.messages.clear();
    QVERIFY(pumpUntil(dcl, [&] { return !context.messages.empty(); }));
    // Used up before the next answer() call, which pumps again and may add messages to the list.
    const Received &meter = context.messages[0];
    QCOMPARE(meter.type, 1);
    QCOMPARE(meter.sender, QString("Marvo-1"));
    conmon_message_body_t levels;
    memcpy(levels.data, meter.body.constData(), size_t(meter.body.size()));
    uint16_t first = 0, second = 0;
    // The format may be passed as null when it is not wanted. This call has to come before the
    // level check, which uses second as its length.
    QCOMPARE(conmon_metering_body_get_info(&levels, uint16_t(meter.body.size()), nullptr, &first,
                                           &second),
             aud_error_t(AUD_SUCCESS));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(
                            conmon_metering_body_get_levels(&levels, uint16_t(meter.body.size()), 1)),
                        second),
             QByteArray("\x03\x04\x05"));
    QCOMPARE(first, uint16_t(2));

    QCOMPARE(answer([&] {
                 return conmon_client_unsubscribe(client, onResponse, nullptr,
                                                  CONMON_CHANNEL_TYPE_METERING, "Marvo-1");
             }),
             aud_error_t(AUD_SUCCESS));
    // The entry is gone as soon as the answer has arrived.
    QVERIFY(!conmon_client_find_subscription(client, CONMON_CHANNEL_TYPE_METERING, "Marvo-1"));
}

void TestConmonSim::oldServer()
{
    startSim(QJsonObject{{"conmon_old_server", true}});
    startClient();
    // With this setting the connection still succeeds and the version is still not null, but all
    // its numbers are 0. Callers therefore have to look at the numbers, not just the pointer.
    const conmon_server_version_t *version = conmon_client_get_server_version(client);
    QVERIFY(version);
    QCOMPARE(version->major + version->minor + version->build, 0);
    // Subscribing to one device's metering must work without a known server version.
    QCOMPARE(answer([&] {
                 return conmon_client_subscribe(client, onResponse, nullptr,
                                                CONMON_CHANNEL_TYPE_METERING, "Marvo-1");
             }),
             aud_error_t(AUD_SUCCESS));
}

// Runs without an application object: pumpUntil() drives the client, and the process is handled
// with blocking waits.
QTEST_APPLESS_MAIN(TestConmonSim)
#include "tst_conmon_sim.moc"
