// DDP writer and reader, router and subscriptions, DNS messages, frame headers, event queue.
#include <QtTest>

#include <cstring>
#include <vector>

#include "dante/aud_platform.h"
#include "dante/ddm_discovery.h"
#include "dante/ddp.h"
#include "dante/ddp_router.h"
#include "dante/tls_tcp_client.h"
#include "event_queue.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the value high byte first, the order the packet tests expect. It overwrites in place with
// unchecked indexing, so the vector must already reach at + 1.
void put16(Bytes &b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// A packet with no options and one block {length, opcode, 4, fixed length, id, status} + body.
Bytes packet(uint16_t opcode, const Bytes &body, uint16_t fixedLength, uint16_t version = 1)
{
    // Eight bytes of packet header and twelve of block header come before the body. Everything
    // starts as zero, so the request id at 16 and the status at 18 stay zero without being
    // written.
    Bytes p(8 + 12 + body.size(), 0);
    put16(p, 0, 8);
    put16(p, 2, version);
    put16(p, 4, 0x1000);
    put16(p, 8, uint16_t(12 + body.size()));
    put16(p, 10, opcode);
    put16(p, 12, 4);
    // The fixed length is taken as given and not derived from the body, so a caller can build a
    // block whose claims disagree with its real size.
    put16(p, 14, fixedLength);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!body.empty())
        memcpy(p.data() + 20, body.data(), body.size());
    return p;
}

// Keeps its own copy of each outgoing packet, so the first one can still be read after a later
// send.
struct Sent {
    std::vector<Bytes> packets;
};

aud_error_t captureSend(void *context, const uint8_t *bytes, uint16_t length)
{
    static_cast<Sent *>(context)->packets.emplace_back(bytes, bytes + length);
    return AUD_SUCCESS;
}

// The callbacks below reach the core and the router through these globals, not through their
// context arguments. Both must be set before anything can call back, and they are valid only while
// routerAndSubscriptions runs.
dcl_domain_core *g_core;
ddp_router *g_router;

void *transport(void *) { return g_router; }
ddp_endpoint *lookup(void *, uint16_t id)
{
    // Maps an endpoint id to a live listener. An id without a listener gives null, which is how
    // the dispatch case for endpoint 9 ends in AUD_ERR_NOTFOUND.
    dcl_domain_listener *l = dcl_domain_core_find_listener(g_core, id);
    return l ? dcl_domain_listener_get_ddp_endpoint(l) : nullptr;
}

// Records what one subscriber was told: the state codes in order of arrival, and a count of data
// notifications.
struct SubEvents {
    QList<int> states;
    int data = 0;
};

void onData(void *context, const ddp_device_notification *) { ++static_cast<SubEvents *>(context)->data; }
void onState(void *context, uint32_t, int code) { static_cast<SubEvents *>(context)->states << code; }
ddp_subscriptions *g_subs;
// Passes a listener's messages on to the subscriptions. The listener has to exist before
// ddp_subscriptions_new can take it, so the link back goes through g_subs, which is filled in
// afterwards.
aud_error_t onMessage(void *, const ddp_message_context *message)
{
    return ddp_subscriptions_handle_message(g_subs, message);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. A failed check returns from the slot at once, so cleanup further down is
// then skipped.
class TestDomainUnits : public QObject {
    Q_OBJECT

private slots:
    // Builds a subscribe request in a stack buffer and parses the same bytes back, so writer and
    // reader have to agree on offsets, byte order and where the packet ends.
    void writeThenRead()
    {
        uint8_t buffer[256];
        ddp_packet_builder p;
        ddp_block_builder b;
        QCOMPARE(ddp_packet_init_with_addresses(&p, buffer, sizeof buffer), AUD_SUCCESS);
        QCOMPARE(ddp_packet_write_addresses(&p, 0xFFFFFFFF, 0, 0, 2), AUD_SUCCESS);
        uint8_t *opt;
        // The refusal is not about buffer size: writerNeverOverruns fits the addresses and a
        // request header into 40 bytes, and this buffer has 256.
        QCOMPARE(ddp_packet_add_option(&p, 0x42, 8, &opt), AUD_ERR_NOMEMORY);
        QCOMPARE(ddp_packet_add_request_header(&p, &b, DDP_OP_DEVICE_SUBSCRIBE, 77), AUD_SUCCESS);
        ddp_subscription_request req{};
        memset(req.domain_id.data, 0xAB, 16);
        req.subscription_id = 0x20001;
        req.flags = DDP_DEVICE_SUB_NAME | DDP_DEVICE_SUB_ID;
        req.device_name = "Amp-1";
        // The escapes are octal, so \10 is the value 8 and the id is the bytes 1 to 8.
        memcpy(req.device_id.data, "\1\2\3\4\5\6\7\10", 8);
        QCOMPARE(ddp_device_subscription_request_write(&b, &req), AUD_SUCCESS);
        uint8_t *after;
        // The packet already holds a request, so a response header is refused. The read below
        // confirms that the kind is still request and that there is only one block.
        QCOMPARE(ddp_packet_add_response_header(&p, &b, 1, 1), AUD_ERR_INVALIDDATA);
        (void)after;

        ddp_packet_reader r;
        ddp_block_reader blk;
        ddp_addresses a;
        QCOMPARE(ddp_packet_reader_init_from_buffer(&r, &p), AUD_SUCCESS);
        QCOMPARE(ddp_packet_read_addresses(&r, &a), AUD_SUCCESS);
        QCOMPARE(a.kind, uint8_t(DDP_KIND_REQUEST));
        QCOMPARE(a.destination_node, 0xFFFFFFFFu);
        QCOMPARE(int(a.source_endpoint), 2);
        QCOMPARE(ddp_packet_first_block(&r, &blk), AUD_SUCCESS);
        QCOMPARE(int(blk.opcode), DDP_OP_DEVICE_SUBSCRIBE);
        QCOMPARE(int(ddp_block_request_id(&blk)), 77);
        QCOMPARE(int(blk.fixed_length), 32);
        // The subscription id sits at byte 16 of the fixed body. Bytes 24 and 26 hold offsets, not
        // data: the name and the device id lie elsewhere in the block and are looked up through
        // them.
        QCOMPARE(ddp_get_u32(blk.fixed + 16), 0x20001u);
        QCOMPARE(QString(ddp_block_string_at(&blk, ddp_get_u16(blk.fixed + 24))), QString("Amp-1"));
        QVERIFY(!memcmp(ddp_block_item_at(&blk, ddp_get_u16(blk.fixed + 26), 8), req.device_id.data, 8));
        QCOMPARE(ddp_packet_next_block(&r, &blk), AUD_ERR_NOTFOUND);
    }

    void deviceNameLimit_data()
    {
        // The limit counts characters without the terminator: 31 pass and 32 fail. The 256-byte
        // buffer has room for both, so the longer name fails as invalid data and not for lack of
        // memory.
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("want");
        QTest::newRow("31") << 31 << int(AUD_SUCCESS);
        QTest::newRow("32") << 32 << int(AUD_ERR_INVALIDDATA);
    }

    void deviceNameLimit()
    {
        QFETCH(int, length);
        QFETCH(int, want);
        uint8_t buffer[256];
        ddp_packet_builder p;
        ddp_block_builder b;
        ddp_packet_init_with_addresses(&p, buffer, sizeof buffer);
        ddp_packet_add_request_header(&p, &b, DDP_OP_DEVICE_SUBSCRIBE, 1);
        QByteArray name(length, 'n');
        ddp_subscription_request req{};
        req.flags = DDP_DEVICE_SUB_NAME;
        req.device_name = name.constData();
        QCOMPARE(int(ddp_device_subscription_request_write(&b, &req)), want);
    }

    // Uses a buffer so small that each further write lands on or just past its end.
    void writerNeverOverruns()
    {
        uint8_t buffer[40];
        ddp_packet_builder p;
        ddp_block_builder b;
        // Seven bytes cannot hold even the 8-byte packet header.
        QCOMPARE(ddp_packet_init(&p, buffer, 7), AUD_ERR_NOMEMORY);
        QCOMPARE(ddp_packet_init_with_addresses(&p, buffer, sizeof buffer), AUD_SUCCESS);
        QCOMPARE(ddp_packet_add_request_header(&p, &b, 5, 1), AUD_SUCCESS);
        // A failed allocation must leave the used size as it was, so that a smaller one can still
        // succeed. The two calls bracket the space left: 8 bytes do not fit, 4 do.
        uint16_t used = p.used;
        QCOMPARE(ddp_block_alloc_fixed_body(&b, 8), AUD_ERR_NOMEMORY);
        QCOMPARE(p.used, used);
        QCOMPARE(ddp_block_alloc_fixed_body(&b, 4), AUD_SUCCESS);
        // Starts as nonzero, so the zero read at the end proves that the null string wrote its
        // offset. An empty string still needs room for its terminator and fails in the full
        // buffer, while a null string takes no space.
        uint8_t offset[2] = {9, 9};
        QCOMPARE(ddp_block_add_string(&b, offset, ""), AUD_ERR_NOMEMORY);
        QCOMPARE(ddp_block_add_string(&b, offset, nullptr), AUD_SUCCESS);
        QCOMPARE(ddp_get_u16(offset), uint16_t(0));
    }

    void readerChecksLengths_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("want");
        auto qb = [](const Bytes &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size())); };
        // The valid base for the rows below: a block of 12 + 8 = 20 bytes in a packet of 28. Rows
        // that patch a copy change one length field, so the data stays the same and only the claim
        // is wrong.
        Bytes good = packet(0x2001, Bytes(8, 0), 8);
        QTest::newRow("good") << qb(good) << int(AUD_SUCCESS);
        QTest::newRow("version 2") << qb(packet(0x2001, Bytes(8, 0), 8, 2)) << int(AUD_ERR_INVALIDDATA);
        Bytes longer = good;
        // Claims 40 bytes where only 20 follow the packet header.
        put16(longer, 8, 40);
        QTest::newRow("block past end") << qb(longer) << int(AUD_ERR_INVALIDDATA);
        Bytes odd = good;
        put16(odd, 8, 18);
        QTest::newRow("length not a multiple of 4") << qb(odd) << int(AUD_ERR_INVALIDDATA);
        Bytes bodies = good;
        // A fixed body of 12 after the 12-byte block header would need 24 bytes, but the block has
        // 20.
        put16(bodies, 14, 12);
        QTest::newRow("bodies past block") << qb(bodies) << int(AUD_ERR_INVALIDDATA);
        // These two rows differ only in opcode: a fixed length of 6 is accepted for 0x8005 and
        // refused for 0x2001.
        QTest::newRow("0x8005 fixed 6") << qb(packet(0x8005, Bytes(8, 0), 6)) << int(AUD_SUCCESS);
        QTest::newRow("other fixed 6") << qb(packet(0x2001, Bytes(8, 0), 6)) << int(AUD_ERR_INVALIDDATA);
        Bytes header = good;
        put16(header, 0, 7);
        QTest::newRow("header below 8") << qb(header) << int(AUD_ERR_INVALIDDATA);
        QTest::newRow("short buffer") << QByteArray(5, 0) << int(AUD_ERR_INVALIDDATA);
    }

    void readerChecksLengths()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, want);
        ddp_packet_reader r;
        ddp_block_reader b;
        aud_error_t result =
            ddp_packet_reader_init(&r, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        // A bad length may be caught by the init call or by the first block read. The row only
        // fixes the final result, not which of the two reports it.
        if (result == AUD_SUCCESS)
            result = ddp_packet_first_block(&r, &b);
        QCOMPARE(int(result), want);
    }

    void deviceNotification()
    {
        // fixed body (24) then: record, name, info, service list, three services, their names
        Bytes body(24, 0);
        // Reserves n bytes rounded up to a multiple of 4 and returns the offset from the start of
        // the block, which is 12 more than the index in body. The first call finds 24 bytes in
        // body and returns 36, so later writes subtract 12.
        auto at = [&](size_t n) { size_t o = 12 + body.size(); body.resize(body.size() + ((n + 3) & ~size_t(3)), 0); return o; };
        // The space must be reserved before the address is taken, because resizing can move the
        // vector. The terminator is not copied: it is one of the zeros added by the resize.
        auto str = [&](const char *s) { size_t o = at(strlen(s) + 1); memcpy(&body[o - 12], s, strlen(s)); return o; };
        put16(body, 20, 2);
        size_t rec = at(8);
        put16(body, 22, uint16_t(rec));
        size_t name = str("Amp-1");
        size_t info = at(8);
        // A count in the first two bytes, then 2-byte service offsets from byte 4 on. Three
        // entries need 10 bytes, rounded up to 12.
        size_t list = at(4 + 2 * 3);
        size_t arc = str("_netaudio-arc._udp");
        size_t s1 = at(12), s2 = at(12), s3 = at(12);
        put16(body, rec - 12, uint16_t(name));
        put16(body, rec - 12 + 2, 3);
        put16(body, rec - 12 + 4, uint16_t(info));
        put16(body, rec - 12 + 6, uint16_t(list));
        put16(body, list - 12, 3);
        put16(body, list - 12 + 4, uint16_t(s1));
        put16(body, list - 12 + 6, uint16_t(s2));
        put16(body, list - 12 + 8, 0x7FFC); // outside the block
        (void)s3;
        for (size_t s : {s1, s2}) {
            put16(body, s - 12, 5);
            put16(body, s - 12 + 2, uint16_t(arc));
        }
        // Both services carry the same name but different ports. The record must end up with 4440,
        // so the first match is kept and the second does not replace it.
        put16(body, s1 - 12 + 8, 4440);
        put16(body, s2 - 12 + 8, 9999);
        Bytes p = packet(DDP_OP_DEVICE_NOTIFICATION, body, 24);
        ddp_packet_reader r;
        ddp_block_reader b;
        QCOMPARE(ddp_packet_reader_init(&r, p.data(), p.size()), AUD_SUCCESS);
        QCOMPARE(ddp_packet_first_block(&r, &b), AUD_SUCCESS);
        ddp_device_notification n;
        // With a count of 3 the reader follows the bad third offset, and that one entry makes the
        // whole notification fail.
        QCOMPARE(ddp_device_notification_read(&b, &n), AUD_ERR_INVALIDDATA);
        // Lowering the count to 2 puts the bad offset outside the list, though its bytes are still
        // there. The packet holds a copy of body, so it has to be built again and both readers set
        // up anew.
        put16(body, list - 12, 2);
        p = packet(DDP_OP_DEVICE_NOTIFICATION, body, 24);
        ddp_packet_reader_init(&r, p.data(), p.size());
        ddp_packet_first_block(&r, &b);
        QCOMPARE(ddp_device_notification_read(&b, &n), AUD_SUCCESS);
        QVERIFY(n.record_present);
        QCOMPARE(QString(n.record.name), QString("Amp-1"));
        QCOMPARE(n.record.service_mask, uint32_t(DDP_SERVICE_ROUTING));
        QCOMPARE(int(n.record.routing.port), 4440);
    }

    // Runs router, core, listener and subscriptions together without a network: outgoing packets
    // end in captureSend, and incoming ones are built by hand and given to ddp_router_dispatch.
    void routerAndSubscriptions()
    {
        aud_env_t *env;
        QCOMPARE(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &env), AUD_SUCCESS);
        dcl_domain_core core;
        g_core = &core;
        uint8_t buffer[1500];
        Sent sent;
        QCOMPARE(ddp_router_new(&g_router), AUD_SUCCESS);
        ddp_router_set_buffer(g_router, buffer, sizeof buffer);
        ddp_router_set_send(g_router, captureSend, &sent);
        ddp_router_set_lookup(g_router, lookup, nullptr);
        dcl_domain_core_ops_t ops{};
        ops.get_transport = transport;
        QCOMPARE(dcl_domain_core_init(&core, env, &ops), AUD_SUCCESS);
        // With this range the first listener gets id 2. The source endpoint, the dispatch cases
        // and the subscription ids below all rely on that number.
        dcl_domain_core_set_id_range(&core, 1, 0);
        dcl_domain_listener *l = dcl_domain_listener_new(&core, nullptr, nullptr, onMessage);
        QVERIFY(l);
        QCOMPARE(int(l->id), 2);
        QCOMPARE(ddp_subscriptions_new(env, l, &g_subs), AUD_SUCCESS);
        SubEvents ev;
        ddp_subscription_request req{};
        QCOMPARE(ddp_subscriptions_add(g_subs, &ev, onData, onState, &req), AUD_SUCCESS);
        // 131072 is 0x20000: its upper 16 bits equal the listener id 2 and the lower 16 count up
        // from 0. The second call passes the same request, and its old id is replaced by 131073.
        QCOMPARE(req.subscription_id, 131072u);
        QCOMPARE(ddp_subscriptions_add(g_subs, &ev, onData, onState, &req), AUD_SUCCESS);
        QCOMPARE(req.subscription_id, 131073u);
        QCOMPARE(sent.packets.size(), size_t(2));
        ddp_packet_reader r;
        ddp_addresses a;
        ddp_packet_reader_init(&r, sent.packets[0].data(), sent.packets[0].size());
        ddp_packet_read_addresses(&r, &a);
        QCOMPARE(int(a.source_endpoint), 2); // filled in by the router

        // a request naming another listener as its source is refused
        ddp_endpoint *ep = dcl_domain_listener_get_ddp_endpoint(l);
        ddp_packet_builder p;
        ddp_block_builder b;
        // Builds on the buffer that was given to the router. The packets captured earlier are not
        // affected, since sent holds copies.
        ddp_packet_init_with_addresses(&p, buffer, sizeof buffer);
        ddp_packet_write_addresses(&p, 0xFFFFFFFF, 0, 0, 3);
        ddp_packet_add_request_header(&p, &b, 1, 1);
        QCOMPARE(ddp_router_send(ep, &p), AUD_ERR_INVALIDDATA);

        // incoming: destination endpoint 1 dropped, 0 and 0xFFFF refused, unknown notification
        // answered with status 5, refusal of an unknown request id is NOTFOUND
        struct Case {
            uint16_t dest;
            uint8_t kind;
            uint16_t opcode;
            uint16_t status;
            aud_error_t want;
        } cases[] = {{1, 2, DDP_OP_DEVICE_NOTIFICATION, 0, AUD_SUCCESS},
                     {0, 2, DDP_OP_DEVICE_NOTIFICATION, 0, AUD_ERR_INVALIDDATA},
                     {0xFFFF, 2, DDP_OP_DEVICE_NOTIFICATION, 0, AUD_ERR_INVALIDDATA},
                     {9, 2, DDP_OP_DEVICE_NOTIFICATION, 0, AUD_ERR_NOTFOUND},
                     {2, 2, DDP_OP_DEVICE_NOTIFICATION, 0, AUD_SUCCESS},
                     {2, 3, DDP_OP_DEVICE_SUBSCRIBE, 7, AUD_SUCCESS}};
        // Endpoint 9 has no listener, so its row expects AUD_ERR_NOTFOUND. The last row, a refusal
        // with status 7 for request id 999, expects AUD_SUCCESS from the dispatch, and the checks
        // after the loop show that no subscriber heard of it.
        for (const Case &c : cases) {
            uint8_t in[256];
            ddp_packet_builder ip;
            ddp_block_builder ib;
            ddp_packet_init_with_addresses(&ip, in, sizeof in);
            ddp_packet_write_addresses(&ip, 5, c.dest, 0xFFFFFFFF, 0);
            ddp_packet_set_kind(&ip, c.kind);
            ddp_packet_add_block(&ip, &ib, c.opcode, 4);
            // The 4-byte header body holds the request id first and the status after it.
            ddp_put_u16(ib.header_body, 999);
            ddp_put_u16(ib.header_body + 2, c.status);
            ddp_block_alloc_fixed_body(&ib, 24);
            // 0x12345 is neither of the two ids handed out above (0x20000 and 0x20001), so the
            // notification belongs to no subscription.
            ddp_put_u32(ib.fixed + 16, 0x12345);
            size_t before = sent.packets.size();
            ddp_packet_reader ir;
            ddp_packet_reader_init_from_buffer(&ir, &ip);
            QCOMPARE(ddp_router_dispatch(g_router, &ir), c.want);
            // Only the notification addressed to the listener has its answer checked: exactly one
            // packet goes out, and it repeats request id 999 so that the sender can match it.
            if (c.dest == 2 && c.kind == 2) {
                QCOMPARE(sent.packets.size(), before + 1);
                ddp_packet_reader rr;
                ddp_block_reader rb;
                ddp_packet_reader_init(&rr, sent.packets.back().data(), sent.packets.back().size());
                ddp_packet_first_block(&rr, &rb);
                QCOMPARE(int(ddp_block_status(&rb)), 5);
                QCOMPARE(int(ddp_block_request_id(&rb)), 999);
            }
        }
        QCOMPARE(ev.data, 0);
        QVERIFY(ev.states.isEmpty());
        // Cancelling reports to the subscriber before the call returns, and only once: the
        // subscription with id 131073 adds no state of its own.
        QCOMPARE(ddp_subscriptions_cancel(g_subs, 131072), AUD_SUCCESS);
        QCOMPARE(ev.states, QList<int>{DDP_SUBSCRIPTION_CANCELLED});
        // Teardown is the reverse of creation. The router goes after the core, because the core's
        // transport callback hands out g_router.
        ddp_subscriptions_delete(g_subs);
        dcl_domain_listener_delete(l);
        QCOMPARE(dcl_domain_core_release(&core), AUD_SUCCESS);
        ddp_router_delete(g_router);
        aud_env_delete(env);
    }

    void dnsMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("want");
        QTest::addColumn<QString>("target");
        QByteArray q = QByteArray::fromHex("abcd8580000100010000000007646566"
                                           "61756c74045f7463700474657374000021" "0001");
        // answer: name pointer to 12, SRV, target "ddm" + pointer to "test"
        QByteArray srv = q + QByteArray::fromHex("c00c002100010000003c000c000000001f90036464" "6dc019");
        QTest::newRow("srv with compressed target") << srv << int(AUD_SUCCESS) << "ddm.test";
        // Cuts three bytes off the end of the record, so it is shorter than the length it
        // declares.
        QTest::newRow("truncated record") << srv.left(srv.size() - 3) << int(AUD_ERR_INVALIDDATA) << "";
        QByteArray loop = q + QByteArray::fromHex("c02300210001000000000008000000000050c023");
        QTest::newRow("pointer loop") << loop << int(AUD_ERR_INVALIDDATA) << "";
        QByteArray past = q + QByteArray::fromHex("c0ff00210001000000000008000000000050c0ff");
        QTest::newRow("pointer past end") << past << int(AUD_ERR_INVALIDDATA) << "";
        // A DNS header is 12 bytes, so 11 cannot be parsed at all.
        QTest::newRow("short header") << QByteArray(11, 0) << int(AUD_ERR_INVALIDDATA) << "";
    }

    void dnsMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, want);
        QFETCH(QString, target);
        QString seen;
        uint16_t id, rcode;
        // The lambda captures nothing, so it can be passed as a plain function pointer, and the
        // result travels through ctx. Only SRV records are kept, formatted as target and port.
        auto fn = [](void *ctx, const ddm_dns_record *r) {
            if (r->type == DDM_DNS_TYPE_SRV)
                *static_cast<QString *>(ctx) = QString("%1:%2").arg(r->target).arg(r->port);
        };
        QCOMPARE(int(ddm_dns_parse_response(reinterpret_cast<const uint8_t *>(message.constData()),
                                            size_t(message.size()), &id, &rcode, fn, &seen)),
                 want);
        // Rows that must fail compare the result only, since the parser may or may not have
        // reported a record before it stopped.
        if (want == AUD_SUCCESS)
            QCOMPARE(seen, target + ":8080");
    }

    void dnsQueryAndNames()
    {
        uint8_t buffer[64];
        size_t length;
        // The final dot of the name adds no extra label, and the capital T is written unchanged.
        // The query takes 30 bytes: 12 for the header, 14 for the name and 4 for type and class.
        QCOMPARE(ddm_dns_write_query(buffer, sizeof buffer, &length, 0x1281, "a.Tavro.test.", 33), AUD_SUCCESS);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), int(length)).toHex(),
                 QByteArray("128101000001000000000000016105546176726f04746573740000210001"));
        // 20 bytes hold the 12-byte header but not the 14-byte name after it.
        QCOMPARE(ddm_dns_write_query(buffer, 20, &length, 1, "a.Tavro.test", 33), AUD_ERR_NOMEMORY);
        // Names compare without regard to case or a final dot, but a name that merely begins with
        // the other is not equal.
        QVERIFY(ddm_dns_name_equal("A.tavro.TEST.", "a.tavro.test"));
        QVERIFY(!ddm_dns_name_equal("a.tavro.test.x", "a.tavro.test"));
    }

    void frameHeaders_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("want");
        QTest::newRow("empty payload") << QByteArray::fromHex("b91a372500000003" "00000000") << int(AUD_SUCCESS);
        // Differs from the accepted header in its sync value and not in its length, so a frame
        // marked for the other direction is refused.
        QTest::newRow("client's own sync") << QByteArray::fromHex("b91a372600000003" "00000000")
                                           << int(AUD_ERR_INVALIDDATA);
        // The declared length alone is enough for refusal, before any payload is there.
        QTest::newRow("oversized") << QByteArray::fromHex("b91a372500000002" "7fffffff") << int(AUD_ERR_INVALIDDATA);
        // Nine bytes, where the accepted header has twelve.
        QTest::newRow("short") << QByteArray::fromHex("b91a37250000000200") << int(AUD_ERR_INVALIDDATA);
    }

    void frameHeaders()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, want);
        uint32_t type, length;
        QCOMPARE(int(tls_frame_header_read(reinterpret_cast<const uint8_t *>(header.constData()),
                                           size_t(header.size()), TLS_FRAME_SYNC_RECEIVE, &type, &length)),
                 want);
    }

    void eventQueue()
    {
        EventQueue q;
        QList<int> ran;
        for (int i = 0; i < 10; ++i)
            QCOMPARE(q.post([&ran, i] { ran << i; }), AUD_SUCCESS);
        // The eleventh event posts another one while the queue is being processed. The first
        // process call must leave that one for the next call, so 100 is missing from the first
        // comparison and present after the second.
        q.post([&] { q.post([&ran] { ran << 100; }); });
        // Waits at most one second for the posts to make the socket readable, so a missing wake-up
        // fails the test instead of hanging it.
        aud_time_t wait = {1, 0};
        QCOMPARE(aud_socket_wait_readable(q.socket(), &wait), AUD_SUCCESS);
        q.process();
        QCOMPARE(ran, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        q.process();
        QCOMPARE(ran.last(), 100);
        q.post([&ran] { ran << 200; });
        // Clearing drops events that have not run, so 200 never appears and the last value stays
        // 100.
        q.clear();
        q.process();
        QCOMPARE(ran.last(), 100);
    }
};

// Generates a main function with no GUI application. The moc output is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDomainUnits)
#include "tst_domain_units.moc"
