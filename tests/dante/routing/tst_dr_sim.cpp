// Routed devices against the simulated ARCP devices in the private test network: opened by
// name through DNS-SD, then read and changed, each step checked by what the simulator saw.
#include "RoutingFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString simFile(const char *suffix)
{
    // Both places are filled by a single arg() call, so a '%' in the variable's value is not
    // replaced again. An unset variable gives a path that does not belong to a running simulator,
    // and initTestCase then fails after its wait.
    return QStringLiteral("/tmp/arcp-sim-%1.%2").arg(qEnvironmentVariable("TESTNET_DEV_NS"), suffix);
}

QString ip(uint32_t networkOrder)
{
    char text[16];
    inet_ntop(AF_INET, &networkOrder, text, sizeof text);
    return text;
}

} // namespace

// The tests build on each other and run in the order they are declared: the devices opened by the
// first are made ACTIVE by the second and read or changed by the rest. There is no per-test setup,
// and the simulator's log keeps growing as well. Adding a request, or moving a test, can therefore
// break the counts expected in a later one.
class TestDrSim : public QObject {
    Q_OBJECT
private:
    RoutingFixture f;
    dr_device_t *marvo1 = nullptr;
    dr_device_t *marvo2 = nullptr;

    // Reads the whole log again on each call and returns the matching events in the order written.
    // The empty piece after the last newline, or a line that is only half written, parses to an
    // empty object and is passed over. A log that cannot be opened gives an empty list.
    QList<QJsonObject> log(const QString &event)
    {
        QFile file(simFile("log"));
        QList<QJsonObject> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("event").toString() == event)
                out << o;
        }
        return out;
    }

    // Opcodes of the requests the simulator saw for a device, in order.
    QList<int> requests(const QString &device)
    {
        // Covers the time since the simulator started, not just the current test, so callers
        // compare complete lists, count one opcode or remember an earlier size.
        QList<int> ops;
        for (const QJsonObject &o : log("arcp_request"))
            if (o.value("device").toString() == device)
                ops << o.value("opcode").toInt();
        return ops;
    }

    // Sends one line of JSON and blocks until one line comes back, so the next step does not start
    // before the simulator has replied. A failure at any point leaves the reply empty, and the
    // caller then reads "ok" as false.
    QJsonObject control(const QJsonObject &request)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        QByteArray path = simFile("ctl").toLocal8Bit();
        // qstrncpy cuts a path that is too long and still ends it with a NUL.
        qstrncpy(a.sun_path, path.constData(), sizeof a.sun_path);
        QByteArray reply;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n";
            if (write(fd, line.constData(), size_t(line.size())) == line.size()) {
                char c;
                while (read(fd, &c, 1) == 1 && c != '\n')
                    reply.append(c);
            }
        }
        close(fd);
        return QJsonDocument::fromJson(reply).object();
    }

    // Only the lookup has been started when this returns. The caller must pump the fixture until
    // the device is RESOLVED before using it.
    dr_device_t *openByName(const char *name)
    {
        dr_device_t *d = nullptr;
        if (dr_device_open(f.client, name, &d) != AUD_SUCCESS)
            return nullptr;
        dr_device_set_context(d, &f);
        dr_device_set_changed_callback(d, RoutingFixture::onChange);
        return d;
    }

    aud_error_t run(dr_device_t *d, dr_device_component_t c)
    {
        dr_request_id_t id = nullptr;
        aud_error_t r = dr_device_update(d, c, RoutingFixture::onDone, &id);
        // Success without an id means the component was not stale and nothing was sent. That
        // counts as success here, so a test that needs a fresh read relies on the change before it
        // having marked the component stale.
        if (r != AUD_SUCCESS || !id)
            return r;
        return f.waitFor(id, &r) ? r : aud_error_t(AUD_ERR_TIMEDOUT);
    }

    // id by reference: the call that sets it is finish's other argument, and the order in
    // which a call's arguments are evaluated is unspecified.
    aud_error_t finish(const dr_request_id_t &id, aud_error_t sent)
    {
        // If sending failed, that error is returned at once. id may then still hold the value of
        // an earlier request and must not be waited for.
        aud_error_t r = sent;
        if (sent == AUD_SUCCESS && !f.waitFor(id, &r))
            r = AUD_ERR_TIMEDOUT;
        return r;
    }

private slots:
    void initTestCase()
    {
        // The simulator starts on its own schedule and creates the ready file when it can be used,
        // so wait up to 20 seconds for it. The file is checked again afterwards to tell success
        // from an expired deadline.
        QDeadlineTimer ready(20000);
        while (!QFile::exists(simFile("ready")) && !ready.hasExpired())
            QThread::msleep(50);
        QVERIFY2(QFile::exists(simFile("ready")), "the simulator did not start");
        QVERIFY(f.start());
        // Both sizes are set before the first device is opened, because the client refuses to
        // change them while entries are in use.
        CHECK_ERR(dr_devices_set_num_requests(f.client, 512), AUD_SUCCESS);
        CHECK_ERR(dr_devices_set_num_handles(f.client, 100), AUD_SUCCESS);
    }

    void cleanupTestCase()
    {
        // Close the devices first: the client cannot be deleted while one is open.
        dr_device_close(marvo1);
        dr_device_close(marvo2);
        f.stop();
    }

    void openByNameThroughDnsSd()
    {
        // Both are opened before waiting, so the two lookups run side by side and share one
        // deadline.
        marvo1 = openByName("Marvo-1");
        marvo2 = openByName("Marvo-2");
        QVERIFY(marvo1 && marvo2);
        QCOMPARE(int(dr_device_get_state(marvo1)), int(DR_DEVICE_STATE_RESOLVING));
        QVERIFY(f.pumpUntil([&] {
            return dr_device_get_state(marvo1) == DR_DEVICE_STATE_RESOLVED &&
                   dr_device_get_state(marvo2) == DR_DEVICE_STATE_RESOLVED;
        }, 20000));
        QVERIFY(f.changes & DR_DEVICE_CHANGE_ADDRESSES);
        dr_address_t a[2] = {};
        unsigned n = 2;
        CHECK_ERR(dr_device_get_address(marvo1, &n, a), AUD_SUCCESS);
        QCOMPARE(int(n), 1);
        QCOMPARE(ip(a[0].address), QString("192.0.2.20"));
        QCOMPARE(int(a[0].port), 4440);
        // "arcp_vers" 2.6.9 of the advert.
        QCOMPARE(int(dr_device_get_arcp_version(marvo1)), 0x2609);
    }

    void capabilityChain()
    {
        for (dr_device_t *d : {marvo1, marvo2}) {
            dr_request_id_t id = nullptr;
            aud_error_t r = finish(id, dr_device_query_capabilities(d, RoutingFixture::onDone, &id));
            CHECK_ERR(r, AUD_SUCCESS);
            QCOMPARE(int(dr_device_get_state(d)), int(DR_DEVICE_STATE_ACTIVE));
        }
        // The whole chain runs under one request id. The third query reads the names, and the two
        // devices use different opcodes for it. The lists are exact only because nothing else has
        // been sent to either device so far.
        QCOMPARE(requests("Marvo-1"), (QList<int>{0x1000, 0x1102, 0x1002}));
        QCOMPARE(requests("Marvo-2"), (QList<int>{0x1000, 0x1102, 0x1003}));
        dr_device_capabilities_t caps;
        CHECK_ERR(dr_device_get_capabilities(marvo1, &caps), AUD_SUCCESS);
        QCOMPARE(int(caps.num_txchannels), 3);
        QCOMPARE(int(caps.num_rxchannels), 3);
        QCOMPARE(QByteArray(dr_device_get_name(marvo1)), QByteArray("Marvo-1"));
        QCOMPARE(QByteArray(dr_device_get_name(marvo2)), QByteArray("Marvo-2"));
        QCOMPARE(QByteArray(dr_device_get_default_name(marvo2)), QByteArray("Marvo-2-Default"));
        uint32_t flags = 0;
        CHECK_ERR(dr_device_get_status_flags(marvo2, &flags), AUD_SUCCESS);
        QCOMPARE(int(flags & 1), 1); // the default name differs
        // Becoming ACTIVE loads no lists; each component starts stale and is read on demand.
        for (int c = 0; c < DR_DEVICE_COMPONENT_COUNT; ++c)
            QVERIFY(dr_device_is_component_stale(marvo1, dr_device_component_t(c)));
    }

    void channelsAndLabels()
    {
        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_TXCHANNELS), AUD_SUCCESS);
        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_SUCCESS);
        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_TXLABELS), AUD_SUCCESS);
        // Three channels at two a page: each list took two requests.
        QCOMPARE(requests("Marvo-1").count(0x2000), 2);
        // A single update fetches all pages, and the request completes only after the last one.
        QCOMPARE(requests("Marvo-1").count(0x3000), 2);
        uint16_t n = 0;
        dr_txchannel_t **tx = nullptr;
        dr_rxchannel_t **rx = nullptr;
        CHECK_ERR(dr_device_get_txchannels(marvo1, &n, &tx), AUD_SUCCESS);
        QCOMPARE(int(n), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QString(dr_txchannel_get_name(tx[i])), QString("Mic %1").arg(i + 1));
            QCOMPARE(int(dr_txchannel_get_sample_rate(tx[i])), 48000);
        }
        CHECK_ERR(dr_device_get_rxchannels(marvo1, &n, &rx), AUD_SUCCESS);
        QCOMPARE(QByteArray(dr_rxchannel_get_name(rx[2])), QByteArray("In 3"));
        // The text is channel, '@', device. Index 1 is the receive channel with id 2; the one at
        // index 0 has no subscription and returns null.
        QCOMPARE(QByteArray(dr_rxchannel_get_subscription(rx[1])), QByteArray("Mic 1@Marvo-2"));
        QVERIFY(!dr_rxchannel_get_subscription_channel(rx[0]));
        dr_txlabel_t labels[2];
        uint16_t count = 2;
        CHECK_ERR(dr_txchannel_get_labels(tx[0], &count, labels), AUD_SUCCESS);
        QCOMPARE(int(count), 1);
        QCOMPARE(QByteArray(labels[0].name), QByteArray("Lead"));
        QVERIFY(!dr_device_is_component_stale(marvo1, DR_DEVICE_COMPONENT_TXCHANNELS));
        QVERIFY(f.changes & (DR_DEVICE_CHANGE_TXCHANNELS | DR_DEVICE_CHANGE_RXCHANNELS | DR_DEVICE_CHANGE_TXLABELS));
    }

    void renameAndLabel()
    {
        dr_rxchannel_t *in1 = dr_device_rxchannel_with_id(marvo1, 1);
        dr_request_id_t id = nullptr;
        CHECK_ERR(finish(id, dr_rxchannel_set_name(in1, RoutingFixture::onDone, &id, "Vocal")), AUD_SUCCESS);
        QList<QJsonObject> renames = log("arcp_rx_rename");
        QCOMPARE(renames.size(), 1);
        QCOMPARE(renames[0].value("channel").toInt(), 1);
        QCOMPARE(renames[0].value("name").toString(), QString("Vocal"));
        // A successful rename does not touch the stored name; it only marks the receive channels
        // stale. The new name appears after the next read, and in1 stays usable across it, unlike
        // a flow handle.
        QVERIFY(dr_device_is_component_stale(marvo1, DR_DEVICE_COMPONENT_RXCHANNELS));
        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_SUCCESS);
        QCOMPARE(QByteArray(dr_rxchannel_get_name(in1)), QByteArray("Vocal"));

        dr_txchannel_t *mic2 = dr_device_txchannel_with_id(marvo1, 2);
        CHECK_ERR(finish(id, dr_txchannel_add_label(mic2, RoutingFixture::onDone, &id, "Solo", 0)), AUD_SUCCESS);
        QList<QJsonObject> labels = log("arcp_label");
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].value("tx").toInt(), 2);
        QCOMPARE(labels[0].value("name").toString(), QString("Solo"));
        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_TXLABELS), AUD_SUCCESS);
        dr_txlabel_t items[2];
        uint16_t count = 2;
        CHECK_ERR(dr_txchannel_get_labels(mic2, &count, items), AUD_SUCCESS);
        QCOMPARE(int(count), 1);
        // The device chose the label's id, so it is compared with the one the simulator logged.
        QCOMPARE(int(items[0].id), labels[0].value("label").toInt());
    }

    void subscribeAndUnsubscribe()
    {
        dr_rxchannel_t *in3 = dr_device_rxchannel_with_id(marvo1, 3);
        dr_request_id_t id = nullptr;
        // The device comes before the channel in the call, but the joined text in the log has the
        // channel first.
        CHECK_ERR(finish(id, dr_rxchannel_subscribe(in3, RoutingFixture::onDone, &id, "Marvo-2", "Mic 2")), AUD_SUCCESS);
        QList<QJsonObject> subs = log("arcp_subscribe");
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs[0].value("channel").toInt(), 3);
        QCOMPARE(subs[0].value("tx").toString(), QString("Mic 2@Marvo-2"));
        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_SUCCESS);
        QCOMPARE(QByteArray(dr_rxchannel_get_subscription_device(in3)), QByteArray("Marvo-2"));
        QCOMPARE(int(dr_rxchannel_get_status(in3)), 9);

        // Two null names remove the subscription. After the next read the text is null and the
        // status drops from 9 to 0.
        CHECK_ERR(finish(id, dr_rxchannel_subscribe(in3, RoutingFixture::onDone, &id, nullptr, nullptr)), AUD_SUCCESS);
        QCOMPARE(log("arcp_unsubscribe").size(), 1);
        QCOMPARE(log("arcp_unsubscribe")[0].value("channel").toInt(), 3);
        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_RXCHANNELS), AUD_SUCCESS);
        QVERIFY(!dr_rxchannel_get_subscription(in3));
        QCOMPARE(int(dr_rxchannel_get_status(in3)), 0);
    }

    void flowsAndProperties()
    {
        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_TXFLOWS), AUD_SUCCESS);
        QCOMPARE(int(dr_device_get_num_txflows(marvo1)), 1);
        dr_txflow_t h = nullptr;
        CHECK_ERR(dr_device_get_txflow(marvo1, 0, &h), AUD_SUCCESS);
        const char *name = nullptr;
        uint16_t nslots = 0, fid = 0;
        CHECK_ERR(dr_txflow_get_name(h, &name), AUD_SUCCESS);
        QCOMPARE(QByteArray(name), QByteArray("main"));
        CHECK_ERR(dr_txflow_get_id(h, &fid), AUD_SUCCESS);
        // The flow's id is 2 although it is at index 0: flows are fetched by their position in the
        // list, not by id.
        QCOMPARE(int(fid), 2);
        CHECK_ERR(dr_txflow_get_num_slots(h, &nslots), AUD_SUCCESS);
        QCOMPARE(int(nslots), 3);
        dr_txchannel_t *c = nullptr;
        CHECK_ERR(dr_txflow_get_slot_channel(h, 0, &c), AUD_SUCCESS);
        QCOMPARE(c, dr_device_txchannel_with_id(marvo1, 3));
        // An empty slot is not an error: the call succeeds and sets the channel to null.
        CHECK_ERR(dr_txflow_get_slot_channel(h, 1, &c), AUD_SUCCESS);
        QVERIFY(!c);
        dr_address_t a;
        CHECK_ERR(dr_txflow_get_address(h, 0, &a), AUD_SUCCESS);
        QCOMPARE(ip(a.address), QString("239.1.2.3"));
        QCOMPARE(int(a.port), 4321);
        CHECK_ERR(dr_txflow_release(h), AUD_SUCCESS);

        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_RXFLOWS), AUD_SUCCESS);
        QCOMPARE(int(dr_device_get_num_rxflows(marvo1)), 2);
        dr_rxflow_info_t info;
        CHECK_ERR(dr_device_get_rxflow_info(marvo1, 1, &info), AUD_SUCCESS);
        QCOMPARE(int(info.id), 3);
        QCOMPARE(ip(info.addresses[0].address), QString("192.0.2.21"));
        QCOMPARE(int(info.addresses[0].port), 5006);
        // Layout A: slot 1 carries 1 and 3, slot 2 carries 2; layout B: slot 1 carries 2, slot 2 carries 1.
        QVERIFY(dr_device_rxflow_slot_has_channel(marvo1, 0, 0, 1));
        QVERIFY(dr_device_rxflow_slot_has_channel(marvo1, 0, 0, 3));
        QVERIFY(dr_device_rxflow_slot_has_channel(marvo1, 0, 1, 2));
        QVERIFY(!dr_device_rxflow_slot_has_channel(marvo1, 0, 1, 1));
        QVERIFY(dr_device_rxflow_slot_has_channel(marvo1, 1, 0, 2));
        QVERIFY(dr_device_rxflow_slot_has_channel(marvo1, 1, 1, 1));

        CHECK_ERR(run(marvo1, DR_DEVICE_COMPONENT_PROPERTIES), AUD_SUCCESS);
        QCOMPARE(int(dr_device_get_rx_latency(marvo1)), 1000);
        dr_device_properties_t p;
        CHECK_ERR(dr_device_get_properties(marvo1, &p), AUD_SUCCESS);
        QCOMPARE(QByteArray(p.clock_subdomain_name), QByteArray("default"));
        QCOMPARE(int(p.rxflow_value1), 4);
        QCOMPARE(int(p.rxflow_value2), 8);
        QVERIFY(!dr_device_is_component_stale(marvo1, DR_DEVICE_COMPONENT_PROPERTIES));
    }

    // A faulty answer never completes the request: the next, good exchange (answered after it
    // on the same path) completes while the first is still waiting.
    void faultModes_data()
    {
        // The names are passed to the simulator as they stand. The faults cover no answer at all,
        // a truncated one, a wrong length field and an old sequence number.
        QTest::addColumn<QString>("fault");
        QTest::newRow("silence") << "silence";
        QTest::newRow("short") << "short";
        QTest::newRow("bad length") << "bad_length";
        QTest::newRow("stale sequence") << "stale_seq";
    }
    void faultModes()
    {
        QFETCH(QString, fault);
        QVERIFY(control({{"op", "arcp_fault"}, {"device", "Marvo-2"}, {"fault", fault}}).value("ok").toBool());
        dr_device_mark_component_stale(marvo2, DR_DEVICE_COMPONENT_TXCHANNELS);
        dr_request_id_t faulty = nullptr, good = nullptr;
        // Taken before the update is sent, so that the wait below sees exactly this request
        // arrive.
        int seen = requests("Marvo-2").size();
        CHECK_ERR(dr_device_update(marvo2, DR_DEVICE_COMPONENT_TXCHANNELS, RoutingFixture::onDone, &faulty),
                  AUD_SUCCESS);
        // The fault may be lifted only after the simulator has seen the faulty request; otherwise
        // that request would get a good answer and the test would prove nothing.
        QVERIFY(f.pumpUntil([&] { return requests("Marvo-2").size() > seen; }));
        QVERIFY(control({{"op", "arcp_fault"}, {"device", "Marvo-2"}, {"fault", QJsonValue()}}).value("ok").toBool());
        CHECK_ERR(finish(good, dr_device_update(marvo2, DR_DEVICE_COMPONENT_PROPERTIES, RoutingFixture::onDone, &good)),
                  AUD_SUCCESS);
        // finish() has already collected the good result, so an entry left here would belong to
        // the faulty request.
        QVERIFY(f.done.isEmpty());
        QCOMPARE(int(dr_device_get_state(marvo2)), int(DR_DEVICE_STATE_ACTIVE));
        // Frees the pending request before the next row. Marking the properties stale again is
        // needed too: otherwise the next row's good update would send nothing and leave no
        // exchange to wait for.
        CHECK_ERR(dr_device_cancel_request(marvo2, faulty), AUD_SUCCESS);
        dr_device_mark_component_stale(marvo2, DR_DEVICE_COMPONENT_PROPERTIES);
    }
};

QTEST_GUILESS_MAIN(TestDrSim)
#include "tst_dr_sim.moc"
