// The library object with a domain manager: sign-in, the domain its clients follow, DDP
// through its router, and the ad hoc answers without a manager.
#include "DomainSim.h"

#include "dante/ddp_router.h"
#include "dante/conmon_client.h"
#include "dante/db_browse.h"
#include "dante/dr_routing.h"

namespace {

// What a listener reported, in order of arrival. The states grow only with connection events, and
// lastId is written only by a CHANGED event.
struct Seen {
    QList<uint32_t> events;
    QList<uint32_t> states;
    dante_domain_uuid_t lastId{};
};

// The context is the Seen object given when the listener was made, so that object has to outlive
// the listener.
void onEvent(dcl_domain_listener *listener, const dcl_domain_event_t *event)
{
    Seen *seen = static_cast<Seen *>(dcl_domain_listener_get_context(listener));
    seen->events << event->event;
    if (event->event == DCL_DOMAIN_EVENT_CONNECTION)
        seen->states << event->connection_state;
    if (event->event == DCL_DOMAIN_EVENT_CHANGED)
        dcl_domain_event_get_domain_id(event, &seen->lastId);
}

// onMessage takes the subscription table from here and not from its context, so this must be set
// before messages can arrive.
ddp_subscriptions *g_subs = nullptr;
QList<int> g_subStates;
aud_error_t onMessage(void *, const ddp_message_context *message)
{
    return ddp_subscriptions_handle_message(g_subs, message);
}
void onSubState(void *, uint32_t, int code) { g_subStates << code; }

// Only the results are kept, not the request they belong to. Tests therefore clear the list before
// a request and tell several requests apart by the order in which they end.
QList<aud_error_t> g_done;
void onDone(dr_device_t *, dr_request_id_t, aud_error_t result) { g_done << result; }

QList<aud_error_t> g_conmon;
void onConmon(conmon_client_t *, conmon_client_request_id_t, aud_error_t result) { g_conmon << result; }

// Holds copies of the sender and the body, so a test can compare them after the callback has
// returned.
struct Monitored {
    QString sender;
    QByteArray body;
};
QList<Monitored> g_monitored;
void onMonitoring(conmon_client_t *client, conmon_channel_type_t, conmon_channel_direction_t,
                  const conmon_message_t *message, const conmon_message_body_t *body)
{
    conmon_source_t source;
    conmon_message_get_source(message, &source);
    // The lookup may give no name; the entry then gets an empty sender.
    const char *sender = conmon_client_get_device_name(client, &source);
    g_monitored << Monitored{sender ? sender : "",
                             QByteArray(reinterpret_cast<const char *>(body->data),
                                        conmon_message_get_body_size(message))};
}

// Adds up the changed entries, not the calls: one call that reports two entries counts as 2.
int g_subscriptionChanges = 0;
void onSubscriptions(conmon_client_t *, unsigned int count, const conmon_device_status_t *const *)
{
    g_subscriptionChanges += int(count);
}

// Gives 32 lowercase hex digits for the 16 bytes. Sixteen bytes of 0x11 become 32 times the digit
// 1, the form in which the test domains write their ids.
QByteArray idOf(const dante_domain_uuid_t &id)
{
    return QByteArray(reinterpret_cast<const char *>(id.data), 16).toHex();
}

} // namespace

// One simulator process runs for all tests, while init() and cleanup() give each test a library
// object of its own. What the simulator has logged or counted can therefore stem from an earlier
// test, which is why several tests take a count first and compare with it afterwards.
class TestDomainLibrary : public QObject {
    Q_OBJECT
    DomainSim m_sim;

    // Returns null if the client can't be made; the configuration is freed on both paths. The
    // caller owns the client and deletes it before cleanup() deletes the library object.
    conmon_client_t *newConmonClient()
    {
        conmon_client_config_t *config = conmon_client_config_new("Tavro-CP CONMON");
        conmon_client_t *client = nullptr;
        if (conmon_client_new(m_sim.dcl, config, &client) != AUD_SUCCESS)
            client = nullptr;
        aud_free(config);
        return client;
    }

private slots:
    void initTestCase()
    {
        // The tests choose a domain by its short_id: 7, 9 or 11. Studio has no permission data and
        // Hall has some, which the two rows of signInAndFollowDomain compare.
        QJsonArray domains{
            QJsonObject{{"id", QString(32, '1')}, {"name", "Studio"}, {"short_id", 7}, {"role", 3},
                        {"flags", 1}},
            QJsonObject{{"id", QString(32, '2')}, {"name", "Hall"}, {"short_id", 9}, {"role", 1},
                        {"known", "03000000"}, {"value", "01000000"}},
            // managed devices and domain SDPs, no ad hoc browsing and no SAP
            QJsonObject{{"id", QString(32, '3')}, {"name", "Arena"}, {"short_id", 11}, {"role", 3},
                        {"flags", 4 | 8}}};
        // Only the first text is a usable SDP. The second has to be left out, so browsing expects
        // one entry from these two.
        QJsonArray sdps{
            QJsonObject{{"name", "Stage mix"},
                        {"sdp", "v=0\no=- 7 3 IN IP4 192.0.2.10\ns=Stage mix\n"
                                "c=IN IP4 239.1.1.1/32\nt=0 0\nm=audio 5004 RTP/AVP 97\n"
                                "a=rtpmap:97 L24/48000/2\n"}},
            QJsonObject{{"name", "Broken"}, {"sdp", "not an sdp"}}};
        // Each device stands for one outcome. Stage-Box works, and its node 77 and endpoint 3 come
        // back as the destination of routed requests. Mute-Box resolves, but its requests end with
        // a transport error. Old-Box is listed when browsing but does not resolve for routing.
        QJsonArray managed{
            QJsonObject{{"name", "Stage-Box"}, {"node", 77}, {"endpoint", 3},
                        {"dante", QJsonObject{{"tx_channels", QJsonArray{"Mic 1", "Mic 2"}},
                                              {"rx_channels", QJsonArray{"Out 1"}}}}},
            QJsonObject{{"name", "Mute-Box"}, {"node", 78}, {"endpoint", 3}, {"transport_status", 6}},
            QJsonObject{{"name", "Old-Box"}, {"node", 79}, {"endpoint", 3}, {"arcp_vers", "bad"}}};
        QVERIFY(m_sim.start({"domain_manager"},
                            {{"domain_manager", QJsonObject{{"users", QJsonObject{{"op", "pw"}}},
                                                            {"domains", domains},
                                                            {"managed_devices", managed},
                                                            {"sdps", sdps}}}}));
    }
    void cleanupTestCase() { m_sim.stop(); }
    void init() { QVERIFY(m_sim.open()); }
    void cleanup() { m_sim.close(); }

    void withoutManagerAdHocAnswers()
    {
        // This object is made without a domain side and is separate from the one init() opened, so
        // it has no handler and no DDP endpoint.
        dcl_t *adhoc = nullptr;
        QCOMPARE(dcl_new(&adhoc), AUD_SUCCESS);
        QVERIFY(!dcl_get_domain_handler(adhoc));
        dcl_domain_listener *l = dcl_domain_listener_new(dcl_get_domain_core(adhoc), nullptr, nullptr, nullptr);
        QVERIFY(l);
        QVERIFY(!dcl_domain_listener_get_ddp_endpoint(l));
        QCOMPARE(dcl_domain_listener_get_domain_flags(l), 3u);
        QCOMPARE(dcl_domain_listener_get_permissions(l), 5u);
        dcl_domain_listener_delete(l);
        dcl_delete(adhoc);

        // with a handler that is not signed in: no domain, ad hoc and SAP allowed
        l = dcl_domain_listener_new(dcl_get_domain_core(m_sim.dcl), nullptr, nullptr, nullptr);
        QVERIFY(l);
        QVERIFY(dcl_domain_listener_get_ddp_endpoint(l));
        // The flags tell the two ad hoc cases apart: 3 for an object without a handler, 5 for one
        // whose handler is not signed in.
        QCOMPARE(dcl_domain_listener_get_domain_flags(l), 5u);
        // The low 29 bits are set. The administrator row of signInAndFollowDomain expects the
        // reverse of this mask with bit 0 added: 0xE0000000 and 1 give 0xE0000001.
        QCOMPARE(dcl_domain_listener_get_permissions(l), 0x1FFFFFFFu);
        QCOMPARE(dcl_domain_listener_get_connection_state(l), uint32_t(DCL_DOMAIN_CONNECTION_DOWN));
        aud_socket_address_t a;
        // Without a connection there is no remote endpoint; the same call succeeds after the
        // sign-in in the next test.
        QCOMPARE(dcl_domain_listener_get_endpoint(l, AUD_TRUE, &a), AUD_ERR_NOTCONN);
        dcl_domain_listener_delete(l);
    }

    void signInAndFollowDomain_data()
    {
        // The flags column follows the domain entries: Studio is configured with flags 1 and
        // expects 1, while Hall names no flags and expects 2.
        QTest::addColumn<int>("shortId");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<uint32_t>("flags");
        QTest::addColumn<uint32_t>("permissions");
        // no permission data: the bits the manager leaves known by default are cleared
        QTest::newRow("administrator") << 7 << QByteArray(32, '1') << 1u << 0xE0000001u;
        // known bits 0-1: bit 1 set from the value, bit 2 cleared; bit 0 always set
        QTest::newRow("operator") << 9 << QByteArray(32, '2') << 2u << 3u;
    }

    void signInAndFollowDomain()
    {
        QFETCH(int, shortId);
        QFETCH(QByteArray, id);
        QFETCH(uint32_t, flags);
        QFETCH(uint32_t, permissions);
        Seen seen;
        dcl_domain_listener *l = dcl_domain_listener_new(dcl_get_domain_core(m_sim.dcl), &seen, onEvent, nullptr);
        QVERIFY(l);
        // The listener is enabled before the sign-in, so that the connection event is already
        // recorded.
        dcl_domain_listener_set_enabled(l, AUD_TRUE);
        QVERIFY(m_sim.signIn("op", "pw"));
        // The whole list is compared, so a second report of the same state would fail here too.
        QCOMPARE(seen.states, QList<uint32_t>{DCL_DOMAIN_CONNECTION_UP});
        QCOMPARE(dcl_domain_listener_get_connection_state(l), uint32_t(DCL_DOMAIN_CONNECTION_UP));
        aud_socket_address_t remote;
        QCOMPARE(dcl_domain_listener_get_endpoint(l, AUD_TRUE, &remote), AUD_SUCCESS);

        // Drops the events of the sign-in, so that the next comparison sees only those of the
        // domain change.
        seen.events.clear();
        QCOMPARE(dcl_domain_handler_set_current_domain(m_sim.handler(), uint16_t(shortId)), AUD_SUCCESS);
        // Nothing is pumped between the call and this check: both events have to arrive before
        // dcl_domain_handler_set_current_domain returns, CHANGING first.
        QCOMPARE(seen.events, (QList<uint32_t>{DCL_DOMAIN_EVENT_CHANGING, DCL_DOMAIN_EVENT_CHANGED}));
        QCOMPARE(idOf(seen.lastId), id);
        QCOMPARE(dcl_domain_listener_get_domain_flags(l), flags);
        QCOMPARE(dcl_domain_listener_get_permissions(l), permissions);

        // the connection drops: down, and the clients are back in no domain
        seen.events.clear();
        // Exactly one connection may exist here. This relies on open() having waited until the
        // manager let go of the earlier ones.
        QCOMPARE(m_sim.control({{"op", "ddm_drop"}})["connections"].toInt(), 1);
        // The library notices the drop only while its runtime is pumped. The state then returns to
        // DDM_FOUND, because the manager is still known.
        QVERIFY(m_sim.pumpUntil([&] { return m_sim.state() == DCL_DOMAIN_STATE_DDM_FOUND; }));
        // Other events may come with the drop, so only the presence of a connection event is
        // checked.
        QVERIFY(seen.events.contains(DCL_DOMAIN_EVENT_CONNECTION));
        QCOMPARE(seen.states.last(), uint32_t(DCL_DOMAIN_CONNECTION_DOWN));
        dante_domain_uuid_t now;
        dcl_domain_listener_get_domain_id(l, &now);
        QVERIFY(dante_domain_uuid_is_adhoc(&now));
        // The flags are again those of a handler that is not signed in, so nothing of the left
        // domain remains.
        QCOMPARE(dcl_domain_listener_get_domain_flags(l), 5u);
        dcl_domain_listener_delete(l);
    }

    void subscriptionThroughRouter()
    {
        // This listener gets a message handler and no event handler: incoming DDP messages go
        // through onMessage to the subscription table made next.
        dcl_domain_listener *l = dcl_domain_listener_new(dcl_get_domain_core(m_sim.dcl), nullptr, nullptr, onMessage);
        QVERIFY(l);
        QCOMPARE(ddp_subscriptions_new(dcl_get_env(m_sim.dcl), l, &g_subs), AUD_SUCCESS);
        g_subStates.clear();
        ddp_subscription_request req{};
        // not signed in: the handler refuses to send
        QCOMPARE(ddp_subscriptions_add(g_subs, nullptr, nullptr, onSubState, &req), AUD_ERR_INVALIDSTATE);
        // Clears the table after the refused attempt, so that the same request can be added afresh
        // once the sign-in is done.
        ddp_subscriptions_cancel_all(g_subs);

        // The setting lives in the simulator and would outlast this test, so it is switched off
        // again below.
        m_sim.control({{"op", "ddm_set"}, {"end_subscriptions", true}});
        QVERIFY(m_sim.signIn("op", "pw"));
        // Sixteen bytes of 0x11 are the id of the Studio domain, written there as 32 times the
        // digit 1.
        memset(req.domain_id.data, 0x11, 16);
        QCOMPARE(ddp_subscriptions_add(g_subs, nullptr, nullptr, onSubState, &req), AUD_SUCCESS);
        // The upper 16 bits of a subscription id carry the id of its listener: with listener 5,
        // the ids have the form 0x0005xxxx.
        QCOMPARE(req.subscription_id >> 16, uint32_t(l->id));
        QVERIFY(m_sim.pumpUntil([&] { return !g_subStates.isEmpty(); }));
        QCOMPARE(g_subStates, QList<int>{DDP_SUBSCRIPTION_ENDED});
        // The library's answer reaches the manager after the callback has run, so the runtime is
        // pumped on until the last response is a device notification answered with result 0.
        QVERIFY(m_sim.pumpUntil([&] {
            QJsonArray r = m_sim.stats()["ddp_responses"].toArray();
            return !r.isEmpty() && r.last().toArray() == QJsonArray{DDP_OP_DEVICE_NOTIFICATION, 0};
        }));
        m_sim.control({{"op", "ddm_set"}, {"end_subscriptions", false}});
        // The table was made with the listener, so it goes first. The global is cleared as well,
        // because onMessage would otherwise keep a dangling pointer.
        ddp_subscriptions_delete(g_subs);
        g_subs = nullptr;
        dcl_domain_listener_delete(l);
    }

    // Routed devices of a managed domain: looked up through the manager, ARCP tunnelled to it.
    void routingThroughManager()
    {
        dr_devices_t *routing = nullptr;
        QCOMPARE(dr_devices_new(m_sim.dcl, &routing), AUD_SUCCESS);
        QVERIFY(m_sim.signIn("op", "pw"));
        QCOMPARE(dcl_domain_handler_set_current_domain(m_sim.handler(), 7), AUD_SUCCESS);

        dr_device_t *box = nullptr, *mute = nullptr, *missing = nullptr, *old = nullptr;
        // Opening only starts the lookup and succeeds for all four names, even for one the manager
        // does not know. The outcome shows later in the device's state.
        QCOMPARE(dr_device_open(routing, "Stage-Box", &box), AUD_SUCCESS);
        QCOMPARE(dr_device_open(routing, "Mute-Box", &mute), AUD_SUCCESS);
        QCOMPARE(dr_device_open(routing, "Nobody", &missing), AUD_SUCCESS);
        QCOMPARE(dr_device_open(routing, "Old-Box", &old), AUD_SUCCESS);
        QVERIFY(m_sim.pumpUntil([&] {
            return dr_device_get_state(box) == DR_DEVICE_STATE_RESOLVED
                && dr_device_get_state(mute) == DR_DEVICE_STATE_RESOLVED;
        }));
        // unknown to the manager, or a record without usable ARCP versions: still resolving
        QCOMPARE(int(dr_device_get_state(missing)), int(DR_DEVICE_STATE_RESOLVING));
        QCOMPARE(int(dr_device_get_state(old)), int(DR_DEVICE_STATE_RESOLVING));
        // In the call below this is the room in the array. The address query is refused although
        // the device is resolved.
        unsigned entries = 2;
        dr_address_t addresses[2];
        QCOMPARE(dr_device_get_address(box, &entries, addresses), AUD_ERR_INVALIDSTATE);
        uint16_t count = 0;

        g_done.clear();
        dr_request_id_t id = nullptr;
        // The first completed request takes the device from RESOLVED to ACTIVE.
        QCOMPARE(dr_device_query_capabilities(box, onDone, &id), AUD_SUCCESS);
        QVERIFY(m_sim.pumpUntil([&] { return !g_done.isEmpty(); }));
        QCOMPARE(g_done, QList<aud_error_t>{AUD_SUCCESS});
        QCOMPARE(int(dr_device_get_state(box)), int(DR_DEVICE_STATE_ACTIVE));
        dr_txchannel_t **tx = nullptr;
        QCOMPARE(dr_device_get_txchannels(box, &count, &tx), AUD_SUCCESS);
        // The two configured channels, Mic 1 and Mic 2.
        QCOMPARE(int(count), 2);
        QJsonArray routed = m_sim.stats()["routing"].toArray();
        QVERIFY(!routed.isEmpty());
        // The node and endpoint of Stage-Box from the configuration, which shows that the request
        // went through the manager to that device.
        QCOMPARE(routed.first().toObject()["dest"].toArray(), (QJsonArray{77, 3}));

        // a transport error from the manager ends the request with its error
        g_done.clear();
        // Mute-Box is configured with transport status 6, which has to reach the caller as
        // AUD_ERR_POLICY and not as a timeout.
        QCOMPARE(dr_device_query_capabilities(mute, onDone, &id), AUD_SUCCESS);
        QVERIFY(m_sim.pumpUntil([&] { return !g_done.isEmpty(); }));
        QCOMPARE(g_done, QList<aud_error_t>{AUD_ERR_POLICY});

        // a domain change closes every device
        QCOMPARE(dcl_domain_handler_set_current_domain(m_sim.handler(), 9), AUD_SUCCESS);
        // Checked without pumping, so the devices are closed within the domain change itself. This
        // includes the one that was still resolving.
        QCOMPARE(int(dr_device_get_state(box)), int(DR_DEVICE_STATE_ERROR));
        QCOMPARE(int(dr_device_get_state(missing)), int(DR_DEVICE_STATE_ERROR));
        dr_device_close(box);
        dr_device_close(mute);
        dr_device_close(missing);
        dr_device_close(old);
        // The runtime gets 50 ms between closing the devices and deleting their owner, whose
        // deletion has to report success.
        m_sim.pumpFor(50);
        QCOMPARE(dr_devices_delete(routing), AUD_SUCCESS);
    }

    // Browsing a managed domain: the manager's device and SDP pushes fill the network model.
    void browsingThroughManager()
    {
        QVERIFY(m_sim.signIn("op", "pw"));
        // Arena has the flags 4 and 8, together 12, which allow managed devices and domain SDPs
        // and nothing else.
        QCOMPARE(dcl_domain_handler_set_current_domain(m_sim.handler(), 11), AUD_SUCCESS);
        db_browse_t *browse = nullptr;
        // Every type in the mask 0xFF is asked for; the domain then decides which browsers run.
        QCOMPARE(db_browse_new(m_sim.dcl, 0xFF, &browse), AUD_SUCCESS);
        QCOMPARE(db_browse_start(browse, nullptr), AUD_SUCCESS);
        // An exact comparison, so an ad hoc or SAP browser running beside these two would fail it.
        QCOMPARE(db_browse_get_browsers(browse), uint32_t(DB_BROWSE_HAS_DOMAIN | DB_BROWSE_HAS_DOMAIN_SDP));
        db_browse_network_t *net = db_browse_get_network(browse);
        // Three managed devices, and one SDP from the two configured, as the broken text is not
        // taken in.
        QVERIFY(m_sim.pumpUntil([&] {
            return db_browse_network_get_num_devices(net) == 3 && db_browse_network_get_num_sdps(net) == 1;
        }));
        QStringList names;
        for (uint32_t i = 0; i < db_browse_network_get_num_devices(net); ++i) {
            const db_browse_device_t *d = db_browse_network_device_at_index(net, i);
            names << db_browse_device_get_name(d);
            QVERIFY(d->network_flags[0] & DB_BROWSE_TYPE_ROUTING);
        }
        // The order of devices in the model is not part of the check, so the names are sorted
        // before they are compared.
        names.sort();
        QCOMPARE(names, (QStringList{"Mute-Box", "Old-Box", "Stage-Box"}));
        // the text keeps its last line break, which the parser needs
        const db_browse_sdp_t *sdp = db_browse_network_sdp_at_index(net, 0);
        QCOMPARE(sdp->source, uint32_t(DB_SDP_SOURCE_DOMAIN));
        QCOMPARE(QByteArray(sdp->key), QByteArray("Stage mix"));
        // every device notification was answered with success
        QVERIFY(m_sim.pumpUntil([&] {
            int ok = 0;
            for (const QJsonValue &v : m_sim.stats()["ddp_responses"].toArray())
                if (v.toArray() == QJsonArray{DDP_OP_DEVICE_NOTIFICATION, 0})
                    ++ok;
            // One answer for each of the three devices. More are accepted, because answers from
            // other tests can be in the same list.
            return ok >= 3;
        }));

        // the connection goes down: the subscriptions end and the model empties
        QCOMPARE(m_sim.control({{"op", "ddm_drop"}})["connections"].toInt(), 1);
        QVERIFY(m_sim.pumpUntil([&] { return m_sim.state() == DCL_DOMAIN_STATE_DDM_FOUND; }));
        // The model has to be empty by the time the state shows the loss; no further pumping is
        // allowed for it.
        QCOMPARE(db_browse_network_get_num_sdps(net), 0u);
        QCOMPARE(db_browse_network_get_num_devices(net), 0u);
        QVERIFY(!(db_browse_get_browsers(browse) & DB_BROWSE_HAS_DOMAIN));
        db_browse_stop(browse);
        db_browse_delete(browse);
    }

    // Control messages to devices of the managed domain go through the manager.
    void conmonThroughManager()
    {
        QVERIFY(m_sim.signIn("op", "pw"));
        // The client is made after the sign-in but before a domain is chosen, so its registration
        // has to come from the domain change. conmonClientMadeInsideDomain covers the other order.
        conmon_client_t *client = newConmonClient();
        QVERIFY(client);
        // joining the domain registers the client with it
        QCOMPARE(dcl_domain_handler_set_current_domain(m_sim.handler(), 7), AUD_SUCCESS);
        QVERIFY(m_sim.pumpUntil([&] { return m_sim.stats()["ddp"].toArray().contains(0x2012); }));
        const conmon_vendor_id_t vendor = {{'T', 'a', 'v', 'r', 'o', 0, 0, 0}};
        // The messages below name "stage-box" while the manager knows "Stage-Box", so the lookup
        // has to ignore case.
        g_conmon.clear();
        // two messages wait for the same lookup and both go out once it resolves
        for (int i = 0; i < 2; ++i)
            QCOMPARE(conmon_client_send_control_message(client, onConmon, nullptr, "stage-box", 0xFFFF,
                                                        &vendor, "PING", 4, nullptr),
                     AUD_SUCCESS);
        // Sending is accepted although the device is unknown. The failure is reported later
        // through the callback, so only two results are awaited first.
        QCOMPARE(conmon_client_send_control_message(client, onConmon, nullptr, "Nobody", 0xFFFF,
                                                    &vendor, "PING", 4, nullptr),
                 AUD_SUCCESS);
        QVERIFY(m_sim.pumpUntil([&] { return g_conmon.size() == 2; }));
        QCOMPARE(g_conmon, (QList<aud_error_t>{AUD_SUCCESS, AUD_SUCCESS}));
        QJsonArray sent = m_sim.stats()["control"].toArray();
        // Only the two messages to Stage-Box reached the manager; the one to the unknown device
        // was held back.
        QCOMPARE(sent.size(), 2);
        // 77 is the configured node of Stage-Box, and 0xFFFF below is the message type given to
        // the send call.
        QCOMPARE(sent[0].toObject()["dest"].toArray().first().toInt(), 77);
        QCOMPARE(sent[0].toObject()["type"].toInt(), 0xFFFF);
        // the unresolved one ends once its wait is over
        clockOffsetUs() += 3 * 1000000LL;
        // The wait is measured with the library's clock, so moving the offset by 3 seconds ends it
        // without a real delay. The runtime still has to be pumped for the expiry to be noticed.
        QVERIFY(m_sim.pumpUntil([&] { return g_conmon.size() == 3; }));
        QCOMPARE(g_conmon.last(), AUD_ERR_NOTFOUND);

        // other devices' status messages: registered with the manager, then delivered with the sender
        g_conmon.clear();
        g_monitored.clear();
        QCOMPARE(conmon_client_register_monitoring_messages(client, onConmon, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                                                            CONMON_CHANNEL_DIRECTION_RX, onMonitoring),
                 AUD_SUCCESS);
        QVERIFY(m_sim.pumpUntil([&] { return !g_conmon.isEmpty(); }));
        QCOMPARE(g_conmon, QList<aud_error_t>{AUD_SUCCESS});
        QCOMPARE(m_sim.stats()["monitoring_registrations"].toArray().last().toArray(),
                 (QJsonArray{1, CONMON_CHANNEL_TYPE_STATUS, 1, 0}));
        // Taken before the push, so that an older response of the same kind can't satisfy the
        // check below.
        int before = m_sim.stats()["ddp_responses"].toArray().size();
        // The body is given as hex digits; 48656c6c6f are the five bytes of "Hello".
        QVERIFY(m_sim.control({{"op", "ddm_monitoring"}, {"channel", CONMON_CHANNEL_TYPE_STATUS},
                               {"sender", "Stage-Box"}, {"body", "48656c6c6f"}})["ok"].toBool());
        QVERIFY(m_sim.pumpUntil([&] { return !g_monitored.isEmpty(); }));
        QCOMPARE(g_monitored[0].sender, QString("Stage-Box"));
        QCOMPARE(g_monitored[0].body, QByteArray("Hello"));
        // a monitoring message with a request id is answered
        QVERIFY(m_sim.pumpUntil([&] {
            QJsonArray r = m_sim.stats()["ddp_responses"].toArray();
            return r.size() > before && r.last().toArray() == QJsonArray{0x2003, 0};
        }));

        // a subscription through the manager: its answer carries the state of the table entry
        g_conmon.clear();
        g_subscriptionChanges = 0;
        conmon_client_set_subscriptions_changed_callback(client, onSubscriptions);
        QCOMPARE(conmon_client_subscribe(client, onConmon, nullptr, CONMON_CHANNEL_TYPE_STATUS, "Stage-Box"),
                 AUD_SUCCESS);
        // The callback result only tells that the request ended well; the state itself is read
        // from the table afterwards.
        QVERIFY(m_sim.pumpUntil([&] { return !g_conmon.isEmpty(); }));
        QCOMPARE(g_conmon, QList<aud_error_t>{AUD_SUCCESS});
        // One changed entry in all, so the answer must not report the same change twice.
        QCOMPARE(g_subscriptionChanges, 1);
        // The first subscription takes index 0 of the table.
        const conmon_device_status_t *entry = conmon_status_table_get_entry(conmon_client_get_subscriptions(client), 0);
        QVERIFY(entry);
        QCOMPARE(QByteArray(entry->device_name), QByteArray("Stage-Box"));
        QCOMPARE(int(entry->status), 1);
        QCOMPARE(int(entry->word_a), 7);
        // The flag tells whether the entry carries a second word; here only word_a is present.
        QVERIFY(!(entry->flags & CONMON_STATUS_FLAG_WORD_B));
        QCOMPARE(conmon_client_delete(client), AUD_SUCCESS);
    }

    // A client made once the domain is chosen registers with it at once; the caller's wait
    // bounds a message whose device the manager does not know.
    void conmonClientMadeInsideDomain()
    {
        QVERIFY(m_sim.signIn("op", "pw"));
        QCOMPARE(dcl_domain_handler_set_current_domain(m_sim.handler(), 7), AUD_SUCCESS);
        // Counts the registration messages the manager has received so far; the comparison adds 1
        // for each match. Earlier tests may have sent some too, so only the growth of this number
        // is meaningful.
        auto registrations = [&] {
            int n = 0;
            for (const QJsonValue &v : m_sim.stats()["ddp"].toArray())
                n += v.toInt() == 0x2012;
            return n;
        };
        // Lets the traffic of the sign-in and the domain change run out, so that it does not fall
        // between the two counts.
        m_sim.pumpFor(100);
        const int before = registrations();
        conmon_client_t *client = newConmonClient();
        QVERIFY(client);
        // Exactly one more registration, and within 3 seconds, without another domain change to
        // cause it.
        QVERIFY(m_sim.pumpUntil([&] { return registrations() == before + 1; }, 3000));

        const conmon_vendor_id_t vendor = {{'T', 'a', 'v', 'r', 'o', 0, 0, 0}};
        // Five seconds, longer than the 3 second step that ended the untimed message in
        // conmonThroughManager.
        const aud_time_t wait = {5, 0};
        g_conmon.clear();
        QCOMPARE(conmon_client_send_control_message_timed(client, onConmon, nullptr, "Nobody", 0xFFFF,
                                                          &vendor, "PING", 4, nullptr, &wait),
                 AUD_SUCCESS);
        clockOffsetUs() += 3 * 1000000LL;
        // Pumps after 3 of the 5 seconds, so that an expiry that came too early would be noticed.
        // The 200 ms spent here still leave the total well below 5.
        m_sim.pumpFor(200);
        QVERIFY(g_conmon.isEmpty());
        clockOffsetUs() += 3 * 1000000LL;
        // The two steps add up to 6 seconds, past the caller's 5, so now the message has to end.
        QVERIFY(m_sim.pumpUntil([&] { return !g_conmon.isEmpty(); }));
        QCOMPARE(g_conmon, QList<aud_error_t>{AUD_ERR_NOTFOUND});
        QCOMPARE(conmon_client_delete(client), AUD_SUCCESS);
    }

    // Subscription states the manager pushes: answered always, stored only at a valid index.
    void subscriptionStatePushed_data()
    {
        // The pushed index counts from 1: index 1 fills entry 0 of the table. Index 0 names no
        // entry and 0xFFFF lies beyond the table, so neither may report a change.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("changes");
        QTest::newRow("index 0") << 0 << 0;
        QTest::newRow("first entry") << 1 << 1;
        QTest::newRow("beyond the table") << 0xFFFF << 0;
    }

    void subscriptionStatePushed()
    {
        QFETCH(int, index);
        QFETCH(int, changes);
        QVERIFY(m_sim.signIn("op", "pw"));
        conmon_client_t *client = newConmonClient();
        QVERIFY(client);
        QCOMPARE(dcl_domain_handler_set_current_domain(m_sim.handler(), 7), AUD_SUCCESS);
        QVERIFY(m_sim.pumpUntil([&] { return m_sim.stats()["ddp"].toArray().contains(0x2012); }));
        // Leaves time for the rest of the registration before the counter is reset and the
        // callback set, so that only the pushed state is counted.
        m_sim.pumpFor(100);
        g_subscriptionChanges = 0;
        conmon_client_set_subscriptions_changed_callback(client, onSubscriptions);
        // Counts the answers to pushed states that carry result 0. The manager's list grows over
        // the rows, so each row compares with its own starting count.
        auto answered = [&] {
            int n = 0;
            for (const QJsonValue &v : m_sim.stats()["ddp_responses"].toArray())
                n += v.toArray() == QJsonArray{0x2013, 0};
            return n;
        };
        const int before = answered();
        QVERIFY(m_sim.control({{"op", "ddm_subscription_state"}, {"index", index},
                               {"channel", CONMON_CHANNEL_TYPE_STATUS}, {"name", "Stage-Box"},
                               {"status", 1}})["ok"].toBool());
        // The answer is expected for the refused indexes too. It also marks the point at which the
        // push has been handled, so that a count of 0 changes means more than a message still on
        // its way.
        QVERIFY(m_sim.pumpUntil([&] { return answered() == before + 1; }));
        QCOMPARE(g_subscriptionChanges, changes);
        const conmon_device_status_t *entry
            = conmon_status_table_get_entry(conmon_client_get_subscriptions(client), 0);
        // A missing entry and one with an empty name both count as not stored. Only the row with
        // index 1 may find a name at entry 0.
        QCOMPARE(entry && entry->device_name[0] != 0, changes > 0);
        QCOMPARE(conmon_client_delete(client), AUD_SUCCESS);
    }
};

// Runs the tests with a core application only, so no display is needed. An event loop is available
// for the process and timer classes.
QTEST_GUILESS_MAIN(TestDomainLibrary)
#include "tst_domain_library.moc"
