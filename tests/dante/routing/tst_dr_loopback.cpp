// The routing client against a hand-driven device end on loopback: the bytes of its requests,
// how answers are matched to requests, and how it treats malformed or out-of-range answers.
#include "FakeDevice.h"

namespace {

// List body: fixed entries, then a heap; offsets are from the start of the message.
struct ListBody {
    // count and size fix where the heap begins, so offsets can be handed out before a single entry
    // is written. The entries filled in later must come to exactly count * size bytes, or the
    // offsets already given out point to the wrong place.
    int count, size;
    Bytes entries, heap;
    ListBody(int count, int size) : count(count), size(size) {}
    // Where the next heap byte will land: 12 is the 10-byte message header plus the two count
    // bytes that bytes() puts first. With one 8-byte entry the first name lies at 20, and after
    // "A" and its NUL the next one lies at 22.
    int at() const { return 12 + count * size + heap.size(); }
    int str(const char *s) { int o = at(); heap.str(s); return o; }
    // Pads with zero bytes until the offset, counted from the start of the message, is a multiple
    // of align. In a list of one 2-byte entry the heap starts at 14, so an 8-byte record aligned
    // to 4 goes to 16 and the one after it to 24.
    int rec(const QByteArray &r, int align = 4)
    {
        while (at() % align)
            heap.u8(0);
        int o = at();
        heap.raw(r);
        return o;
    }
    // The second count byte normally repeats the first. A claimed value of 0 or more replaces only
    // that byte, so an answer can announce more entries than it holds while its offsets stay those
    // of the real count.
    QByteArray bytes(int claimed = -1) const
    {
        Bytes b;
        b.u8(count).u8(claimed < 0 ? count : claimed).raw(entries.b).raw(heap.b);
        return b.b;
    }
};

// An entry is the channel id, two zero words and the offset of the name. Names go into the heap
// first because the entries need their offsets. Ids are not checked, so a row can name a channel
// the device does not have.
QByteArray txChannels(const QList<QPair<int, QByteArray>> &chans, int claimed = -1)
{
    ListBody l(chans.size(), 8);
    QList<int> names;
    for (const auto &c : chans)
        names << l.str(c.second.constData());
    for (int i = 0; i < chans.size(); ++i)
        l.entries.u16(chans[i].first).u16(0).u16(0).u16(names[i]);
    return l.bytes(claimed);
}

QByteArray addressRecord(const char *ip, int port)
{
    Bytes a;
    in_addr in;
    inet_pton(AF_INET, ip, &in);
    // inet_pton has already left the address in network order, so its four bytes are copied as
    // they lie in memory.
    a.u8(0).u8(2).u16(port).raw(QByteArray(reinterpret_cast<const char *>(&in), 4));
    return a.b;
}

// One transmit flow without the extended record.
QByteArray txFlow(int id, const QList<int> &slotIds)
{
    ListBody l(1, 2);
    // The address record goes to 16 and takes 8 bytes, so the flow record starts at 24. It has 18
    // fixed bytes, two for each slot and two for the extended offset: with one slot that is 22
    // bytes and a message of 46.
    int addr = l.rec(addressRecord("239.1.2.3", 5004));
    Bytes r;
    r.u16(id).u16(0).u32(0).u16(0).u16(0).u16(1).u16(slotIds.size()).u16(addr);
    for (int s : slotIds)
        r.u16(s);
    // The last word is the offset of the extended record, and 0 means there is none. The client
    // then has no flow name to read and uses the id, which flowHandles checks.
    r.u16(0);
    l.entries.u16(l.rec(r.b));
    return l.bytes();
}

// One layout-B receive flow whose chunks are given raw (first, count, next, slot bytes).
struct Chunk {
    // A chunk covers count consecutive channels starting at first, with one byte in slotIds for
    // each. The byte is a slot number from 1, or 0 for no slot, so {1, 2, 0, 0201} puts channel 1
    // in slot 2 and channel 2 in slot 1. next is the message offset of the following chunk, and 0
    // ends the chain.
    int first, count, next;
    QByteArray slotIds;
};
QByteArray rxFlowB(int id, int ns, const QList<Chunk> &chunks)
{
    ListBody l(1, 2);
    QList<int> at;
    // A chunk with two slot bytes takes 8 bytes, so the first lies at 14 and the second at 22. The
    // flow record names only the first one; a later chunk is found only if the caller put its
    // offset into next.
    for (const Chunk &c : chunks) {
        Bytes b;
        b.u16(c.first).u16(c.count).u16(c.next).raw(c.slotIds);
        while (b.size() < 8)
            b.u8(0);
        at << l.rec(b.b, 2);
    }
    Bytes r;
    r.u16(id).u16(0x4001).u32(0).u16(0).u16(0).u16(1).zeros(4).u16(0).u16(0).zeros(6)
        .u16(1).u16(0).u32(0).u16(ns).u16(chunks.isEmpty() ? 0 : at.first()).zeros(4).u16(0).u16(1);
    l.entries.u16(l.rec(r.b));
    return l.bytes();
}

// One layout-A receive flow (message version 0x2801: with its extended record).
QByteArray rxFlowA(int id, const QList<uint16_t> &bitmaps)
{
    ListBody l(1, 2);
    QList<int> maps;
    // One 16-bit word for each slot, with bit 0 for channel 1: 0x0005 puts channels 1 and 3 into a
    // slot and 0x0004 channel 3 alone. The words lie from offset 14 on in steps of two, and the
    // flow record lists their offsets just before that of the extended record.
    for (uint16_t w : bitmaps)
        maps << l.rec(Bytes().u16(w).b, 2);
    int ext = l.rec(Bytes().u16(0).u16(1).u8(8).u8(0).u16(0).u32(0).u16(1).u16(0).b);
    Bytes r;
    r.u16(id).u16(1).u32(0).u16(0).u16(0).u16(1).u16(bitmaps.size()).u16(2).u16(0);
    for (int m : maps)
        r.u16(m);
    r.u16(ext);
    l.entries.u16(l.rec(r.b));
    return l.bytes();
}

// The two sides of the length limit: 32 characters are accepted for a name or label, 33 are
// refused, both in what a caller passes in and in what a device answers.
const QByteArray NAME32(32, 'n');
const QByteArray NAME33(33, 'n');

} // namespace

// Each test, and each row of a data-driven one, gets a fresh fake device and a fresh open device
// from init. The usual path is activate() to reach ACTIVE, then updateWith() to load a list, then
// checks on what the client kept. Tests that need control over single datagrams use take() and
// inject() instead. The client runs only when the fixture is pumped, so a request and its answer
// stay in a fixed order.
class TestDrLoopback : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, not one test, so the results in done and the bits in
    // changes must be cleared by cleanup.
    RoutingFixture f;
    FakeDevice *dev = nullptr;
    dr_device_t *device = nullptr;

    // Opening with an address skips the name lookup, so the device is RESOLVED at once, as init
    // checks. The address is given in network order, the port in host order. The context points to
    // the fixture, which must therefore outlive the device.
    dr_device_t *openAt(const FakeDevice &d)
    {
        dr_device_open_config_t c = {};
        c.name = "Fake";
        c.num_addresses = 1;
        c.flags = DR_DEVICE_CONFIG_ADDRESSES;
        c.addresses[0].address = d.addr.sin_addr.s_addr;
        c.addresses[0].port = d.port();
        dr_device_t *out = nullptr;
        if (dr_device_open_with_config(f.client, &c, &out) != AUD_SUCCESS)
            return nullptr;
        dr_device_set_context(out, &f);
        dr_device_set_changed_callback(out, RoutingFixture::onChange);
        return out;
    }

    // Capability chain: capabilities, property availability; no names (device flag 17 clear).
    bool activate(const QByteArray &caps, int status = 1)
    {
        dr_request_id_t id = nullptr;
        if (dr_device_query_capabilities(device, RoutingFixture::onDone, &id) != AUD_SUCCESS)
            return false;
        // A refusal carries no body. The chain then ends after this one request, which is why the
        // property query below is expected only for status 1.
        QByteArray req = dev->serve(f, 0x1000, status == 1 ? caps : QByteArray(), status);
        // The capability query is a bare 10-byte header; a longer request means its format has
        // changed.
        if (req.size() != 10)
            return false;
        if (status == 1 && dev->serve(f, 0x1102, emptyList()).isEmpty())
            return false;
        aud_error_t r;
        return f.waitFor(id, &r) && r == AUD_SUCCESS && dr_device_get_state(device) == DR_DEVICE_STATE_ACTIVE;
    }

    // Sends an update and answers it once; the request's result.
    aud_error_t updateWith(dr_device_component_t c, int opcode, const QByteArray &body, int status = 1)
    {
        // An update that succeeds without giving an id has sent nothing, as happens when the
        // component is not stale. The tests here always expect a request, so this is turned into
        // an error. To load the same component twice, a test must mark it stale in between.
        dr_request_id_t id = nullptr;
        aud_error_t r = dr_device_update(device, c, RoutingFixture::onDone, &id);
        if (r != AUD_SUCCESS || !id)
            return r == AUD_SUCCESS ? aud_error_t(AUD_ERR_NOTFOUND) : r;
        if (dev->serve(f, opcode, body, status).isEmpty())
            return AUD_ERR_TIMEDOUT;
        aud_error_t result = AUD_ERR_TIMEDOUT;
        // serve() has already delivered the answer, so the result must be there without waiting.
        // If the client wants another page instead of finishing, the preset AUD_ERR_TIMEDOUT is
        // returned.
        f.waitFor(id, &result, 0);
        return result;
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        dev = new FakeDevice();
        device = openAt(*dev);
        QVERIFY(device);
        QCOMPARE(int(dr_device_get_state(device)), int(DR_DEVICE_STATE_RESOLVED));
    }

    // The device is closed before the fixture stops, since the client cannot be deleted while a
    // device is open. The pointer may be null here because requestTableAndClient closes the device
    // itself.
    void cleanup()
    {
        if (device)
            dr_device_close(device);
        device = nullptr;
        f.stop();
        delete dev;
        f.done.clear();
        f.changes = 0;
    }

    void requestBytes_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("opcode");
        QTest::addColumn<QByteArray>("body");
        // Offsets count from the start of the message, so the name after the 10-byte header, two
        // count bytes and a 4-byte entry is at 0x10. The NUL is added by hand because appending a
        // C string to a QByteArray leaves its terminator out.
        QTest::newRow("rename") << 0 << 0x3001 << QByteArray::fromHex("010100020010") + "Vocal" + '\0';
        // Offset 0 in place of a name asks for the default name; no string follows.
        QTest::newRow("rename to default") << 1 << 0x3001 << QByteArray::fromHex("010100010000");
        // The channel name comes before the device name, the reverse of the call's arguments. The
        // fixed part ends at 10 + 8 + 14 = 32 = 0x20, where "Out 3" starts; with its NUL it takes
        // 6 bytes, which puts "Other" at 0x26.
        QTest::newRow("subscribe") << 2 << 0x3010
                                   << QByteArray::fromHex("0101000100200026") + QByteArray(14, '\0') + "Out 3" +
                                          '\0' + "Other" + '\0';
        QTest::newRow("unsubscribe") << 3 << 0x3014 << QByteArray::fromHex("000100000002");
        QTest::newRow("add label") << 4 << 0x2011 << QByteArray::fromHex("010100000002" "0012") + "Lead" + '\0';
        // The leading 0x0010 matches the 16 two-byte values that follow it.
        QTest::newRow("properties") << 5 << 0x1100
                                    << QByteArray::fromHex("0010" "0201820482050210021183018302830603100311"
                                                           "0303802100f080600022" "0063");
        QTest::newRow("tx channels") << 6 << 0x2000 << QByteArray::fromHex("000100010000");
        QTest::newRow("tx flows") << 7 << 0x2200 << QByteArray::fromHex("000100010000");
    }
    void requestBytes()
    {
        QFETCH(int, op);
        QFETCH(int, opcode);
        QFETCH(QByteArray, body);
        // Three transmit and two receive channels, enough for the ids the rows use. The rest of
        // the test sends one request and leaves it unanswered.
        QVERIFY(activate(capabilities(3, 2)));
        dr_request_id_t id = nullptr;
        dr_rxchannel_t *rx1 = dr_device_rxchannel_with_id(device, 1), *rx2 = dr_device_rxchannel_with_id(device, 2);
        switch (op) {
        case 0: CHECK_ERR(dr_rxchannel_set_name(rx2, RoutingFixture::onDone, &id, "Vocal"), AUD_SUCCESS); break;
        case 1: CHECK_ERR(dr_rxchannel_set_name(rx1, RoutingFixture::onDone, &id, nullptr), AUD_SUCCESS); break;
        case 2: CHECK_ERR(dr_rxchannel_subscribe(rx1, RoutingFixture::onDone, &id, "Other", "Out 3"), AUD_SUCCESS); break;
        case 3: CHECK_ERR(dr_rxchannel_subscribe(rx2, RoutingFixture::onDone, &id, nullptr, nullptr), AUD_SUCCESS); break;
        case 4:
            CHECK_ERR(dr_txchannel_add_label(dr_device_txchannel_with_id(device, 2), RoutingFixture::onDone, &id,
                                             "Lead", 0),
                      AUD_SUCCESS);
            break;
        case 5: CHECK_ERR(dr_device_update(device, DR_DEVICE_COMPONENT_PROPERTIES, RoutingFixture::onDone, &id), AUD_SUCCESS); break;
        case 6: CHECK_ERR(dr_device_update(device, DR_DEVICE_COMPONENT_TXCHANNELS, RoutingFixture::onDone, &id), AUD_SUCCESS); break;
        case 7: CHECK_ERR(dr_device_update(device, DR_DEVICE_COMPONENT_TXFLOWS, RoutingFixture::onDone, &id), AUD_SUCCESS); break;
        }
        QVERIFY(id);
        QByteArray req = dev->take(f);
        // The header is the version word, the total length, the sequence number, the opcode and
        // the status, two bytes each. The sequence number at offset 4 changes from request to
        // request and is not compared. A request carries status 0.
        QCOMPARE(int(be16(req, 0)), 0x2801);
        QCOMPARE(int(be16(req, 2)), req.size());
        QCOMPARE(int(be16(req, 6)), opcode);
        QCOMPARE(int(be16(req, 8)), 0);
        QCOMPARE(req.mid(10), body);
    }

    void answersMatchAddressPortAndSequence()
    {
        QVERIFY(activate(capabilities(2, 0)));
        dr_request_id_t id = nullptr;
        CHECK_ERR(dr_device_update(device, DR_DEVICE_COMPONENT_TXCHANNELS, RoutingFixture::onDone, &id), AUD_SUCCESS);
        QByteArray req = dev->take(f);
        int seq = be16(req, 4);
        QByteArray good = message(seq, 0x2000, 1, txChannels({{1, "A"}, {2, "B"}}));
        // Three ways for the length field to disagree with the datagram. The good message has 32
        // bytes: shorter has 31 and longer 33 while both still say 32, and claimsMore has 32 but
        // says 36. Setting only the low byte works because the length stays below 256.
        QByteArray shorter = good.left(good.size() - 1);
        QByteArray longer = good + '\0';
        QByteArray claimsMore = good;
        claimsMore[3] = char(good.size() + 4);
        // None of these reaches the request.
        dev->inject(f, good, dev->source("127.0.0.2"));
        // The wrong answers name channel 1 "X", so one that slipped through would differ from the
        // good one. In the second, status 0 marks a request rather than an answer. The 7 bytes
        // injected last are less than a header.
        dev->inject(f, message(seq - 1, 0x2000, 1, txChannels({{1, "X"}})));
        dev->inject(f, message(seq, 0x2000, 0, txChannels({{1, "X"}})));
        dev->inject(f, shorter);
        dev->inject(f, longer);
        dev->inject(f, claimsMore);
        dev->inject(f, good.left(7));
        QVERIFY(f.done.isEmpty());
        QCOMPARE(int(dr_device_get_state(device)), int(DR_DEVICE_STATE_ACTIVE));
        // The same bytes that were ignored from another address are now accepted, which shows that
        // the rejected datagrams neither ended the request nor used up its sequence number.
        dev->inject(f, good);
        QCOMPARE(f.done.size(), 1);
        CHECK_ERR(f.done[0].result, AUD_SUCCESS);
        QCOMPARE(QByteArray(dr_txchannel_get_name(dr_device_txchannel_with_id(device, 2))), QByteArray("B"));
    }

    void answerFromAnotherPortFailsTheDevice()
    {
        QVERIFY(activate(capabilities(2, 0)));
        dr_request_id_t id = nullptr;
        CHECK_ERR(dr_device_update(device, DR_DEVICE_COMPONENT_TXCHANNELS, RoutingFixture::onDone, &id), AUD_SUCCESS);
        QByteArray req = dev->take(f);
        // The address is right and only the port is off by one. Unlike a datagram from another
        // address, which is dropped, this ends the request and puts the device into ERROR, with a
        // different code for each.
        dev->inject(f, message(be16(req, 4), 0x2000, 1, txChannels({{1, "A"}})), dev->source(nullptr, dev->port() + 1));
        QCOMPARE(f.done.size(), 1);
        CHECK_ERR(f.done[0].result, AUD_ERR_ADDRNOTAVAIL);
        const char *text = nullptr;
        QCOMPARE(int(dr_device_get_state(device)), int(DR_DEVICE_STATE_ERROR));
        CHECK_ERR(dr_device_get_error(device, &text), AUD_ERR_INVALIDDATA);
        QCOMPARE(QByteArray(text), QByteArray("Invalid source port in recved message"));
    }

    void badAnswers_data()
    {
        QTest::addColumn<int>("component");
        QTest::addColumn<int>("opcode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("errorText"); // empty: the device stays ACTIVE
        // The rows run against two transmit and two receive channels. They fall into two groups:
        // an answer that breaks the format fails only its request, while one that is well formed
        // but contradicts the known capabilities also puts the device into ERROR with a text.
        const int TX = DR_DEVICE_COMPONENT_TXCHANNELS, RX = DR_DEVICE_COMPONENT_RXCHANNELS;
        const int TXF = DR_DEVICE_COMPONENT_TXFLOWS, RXF = DR_DEVICE_COMPONENT_RXFLOWS;
        const int CAPS = DR_ERR_CAPABILITIES_CHANGED;
        QTest::newRow("tx id past count") << TX << 0x2000 << 1 << txChannels({{3, "C"}}) << CAPS
                                          << QByteArray("TxChannelQuery: invalid ID");
        QTest::newRow("tx count past bytes") << TX << 0x2000 << 1 << txChannels({{1, "A"}}, 2)
                                             << int(AUD_ERR_INVALIDDATA) << QByteArray();
        QByteArray farName = txChannels({{1, "A"}});
        farName[8] = char(0x7F); // high byte of the name offset (message offset 18)
        QTest::newRow("name past end") << TX << 0x2000 << 1 << farName << int(AUD_ERR_INVALIDPARAMETER) << QByteArray();
        // The last byte of the message is the NUL after "A". Replacing it with 'B' keeps the
        // length the same but lets the name run to the end of the datagram without a terminator.
        QByteArray unterminated = txChannels({{1, "A"}});
        unterminated.chop(1);
        unterminated.append('B');
        QTest::newRow("name without NUL") << TX << 0x2000 << 1 << unterminated << int(AUD_ERR_INVALIDPARAMETER)
                                          << QByteArray();
        QTest::newRow("name of 33") << TX << 0x2000 << 1 << txChannels({{1, NAME33}}) << int(AUD_ERR_INVALIDPARAMETER)
                                    << QByteArray();
        // Status 0x8112 announces more entries, but the body holds none. Asking again from the
        // same place could go on forever, so the client must give up.
        QTest::newRow("more without progress") << TX << 0x2000 << 0x8112 << QByteArray::fromHex("0000")
                                               << int(AUD_ERR_INVALIDDATA) << QByteArray();
        Bytes rx;
        rx.u8(1).u8(1).u16(5).u16(0).zeros(16);
        QTest::newRow("rx id past count") << RX << 0x3000 << 1 << rx.b << CAPS << QByteArray("RxChannelQuery: invalid ID");
        // Channel 1 is valid in each slot, so only the number of slots can cause the refusal: 9 is
        // one more than the 8 allowed.
        QTest::newRow("tx flow of 9 slotIds") << TXF << 0x2200 << 1 << txFlow(1, {1, 1, 1, 1, 1, 1, 1, 1, 1}) << CAPS
                                            << QByteArray("AddTxFlow: NumSlots > MaxSlots");
        // Just past the limit: flowHandles loads a flow with id 4 without trouble.
        QTest::newRow("tx flow id past max") << TXF << 0x2200 << 1 << txFlow(5, {1}) << CAPS
                                             << QByteArray("TxFlowQuery: Invalid ID");
        QByteArray shortRecord = txFlow(1, {1});
        shortRecord.chop(4); // slot ids and the extended offset run past the end
        QTest::newRow("tx flow record cut") << TXF << 0x2200 << 1 << shortRecord << int(AUD_ERR_INVALIDDATA)
                                            << QByteArray();
        QTest::newRow("tx flow more without progress") << TXF << 0x2200 << 0x8112 << QByteArray::fromHex("0000")
                                                       << int(AUD_ERR_INVALIDDATA) << QByteArray();
        // The third slot byte is 0, so channel 3 would not be entered anywhere; it is the count of
        // 3 itself that is refused.
        QTest::newRow("chunk of 3") << RXF << 0x3200 << 1 << rxFlowB(1, 2, {{1, 3, 0, QByteArray::fromHex("010200")}})
                                    << int(AUD_ERR_INVALIDDATA) << QByteArray();
        // The first chunk lies at offset 14 and names itself as the next one.
        QTest::newRow("chunk loops") << RXF << 0x3200 << 1 << rxFlowB(1, 2, {{1, 2, 14, QByteArray::fromHex("0102")}})
                                     << int(AUD_ERR_INVALIDDATA) << QByteArray();
        QTest::newRow("chunk channel past count")
            << RXF << 0x3200 << 1 << rxFlowB(1, 2, {{2, 2, 0, QByteArray::fromHex("0101")}}) << CAPS
            << QByteArray("RxFlowQuery: Invalid channel ID");
        QTest::newRow("chunk slot past count")
            << RXF << 0x3200 << 1 << rxFlowB(1, 2, {{1, 2, 0, QByteArray::fromHex("0300")}}) << int(AUD_ERR_INVALIDDATA)
            << QByteArray();
        // Bit 2 is channel 3, one past the count.
        QTest::newRow("bitmap channel past count") << RXF << 0x3200 << 1 << rxFlowA(1, {0x0004}) << CAPS
                                                   << QByteArray("RxFlowQuery: Invalid channel ID");
    }
    void badAnswers()
    {
        QFETCH(int, component);
        QFETCH(int, opcode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, errorText);
        QVERIFY(activate(capabilities(2, 2)));
        // QTEST compares with the row's "result" column, which is why that column is not fetched
        // above.
        QTEST(int(updateWith(dr_device_component_t(component), opcode, body, status)), "result");
        const char *text = nullptr;
        dr_device_get_error(device, &text);
        if (errorText.isEmpty()) {
            QCOMPARE(int(dr_device_get_state(device)), int(DR_DEVICE_STATE_ACTIVE));
        } else {
            QCOMPARE(int(dr_device_get_state(device)), int(DR_DEVICE_STATE_ERROR));
            QCOMPARE(QByteArray(text), errorText);
        }
    }

    void receiveFlowsFillSlots()
    {
        QVERIFY(activate(capabilities(2, 3)));
        // The flow has two slots. Bytes 02 01 put channel 1 into slot index 1 and channel 2 into
        // slot index 0; the calls below take the slot from 0 and the channel by its id.
        CHECK_ERR(updateWith(DR_DEVICE_COMPONENT_RXFLOWS, 0x3200,
                             rxFlowB(2, 2, {{1, 2, 0, QByteArray::fromHex("0201")}, {3, 2, 0, QByteArray::fromHex("0100")}})),
                  AUD_SUCCESS);
        // The second chunk is never reached: the first one ends the walk with next 0.
        QCOMPARE(int(dr_device_get_num_rxflows(device)), 1);
        QVERIFY(dr_device_rxflow_slot_has_channel(device, 0, 1, 1));
        QVERIFY(dr_device_rxflow_slot_has_channel(device, 0, 0, 2));
        QVERIFY(!dr_device_rxflow_slot_has_channel(device, 0, 0, 3));
        // Without this the second update would send nothing. The new answer then replaces the
        // whole list: flow 2 is gone and flow 3 is the only one left.
        dr_device_mark_component_stale(device, DR_DEVICE_COMPONENT_RXFLOWS);
        CHECK_ERR(updateWith(DR_DEVICE_COMPONENT_RXFLOWS, 0x3200, rxFlowA(3, {0x0005, 0x0002})), AUD_SUCCESS);
        QCOMPARE(int(dr_device_get_num_rxflows(device)), 1);
        dr_rxflow_info_t info;
        CHECK_ERR(dr_device_get_rxflow_info(device, 0, &info), AUD_SUCCESS);
        QCOMPARE(int(info.id), 3);
        QVERIFY(dr_device_rxflow_slot_has_channel(device, 0, 0, 1));
        QVERIFY(dr_device_rxflow_slot_has_channel(device, 0, 0, 3));
        QVERIFY(dr_device_rxflow_slot_has_channel(device, 0, 1, 2));
    }

    void flowHandles()
    {
        // One entry is enough to show both sharing and exhaustion. The size has to be set before a
        // handle is taken.
        CHECK_ERR(dr_devices_set_num_handles(f.client, 1), AUD_SUCCESS);
        QVERIFY(activate(capabilities(2, 0)));
        CHECK_ERR(updateWith(DR_DEVICE_COMPONENT_TXFLOWS, 0x2200, txFlow(3, {2, 0})), AUD_SUCCESS);
        QCOMPARE(int(dr_device_get_num_txflows(device)), 1);
        dr_txflow_t h = nullptr, again = nullptr;
        CHECK_ERR(dr_device_get_txflow(device, 0, &h), AUD_SUCCESS);
        // A second request for the same flow returns the same handle and counts another reference,
        // so two releases are needed further down.
        CHECK_ERR(dr_device_get_txflow(device, 0, &again), AUD_SUCCESS);
        QCOMPARE(again, h);
        uint16_t slotIds = 0;
        dr_txchannel_t *ch = nullptr;
        const char *name = nullptr;
        CHECK_ERR(dr_txflow_get_num_slots(h, &slotIds), AUD_SUCCESS);
        QCOMPARE(int(slotIds), 2);
        CHECK_ERR(dr_txflow_get_slot_channel(h, 0, &ch), AUD_SUCCESS);
        QCOMPARE(ch, dr_device_txchannel_with_id(device, 2));
        // The flow has slots 0 and 1, so index 2 is the first one out of range.
        CHECK_ERR(dr_txflow_get_slot_channel(h, 2, &ch), AUD_ERR_INVALIDPARAMETER);
        CHECK_ERR(dr_txflow_get_name(h, &name), AUD_SUCCESS);
        QCOMPARE(QByteArray(name), QByteArray("3")); // no extended record: named by its id
        CHECK_ERR(dr_devices_set_num_handles(f.client, 4), AUD_ERR_INVALIDSTATE);

        dr_device_mark_component_stale(device, DR_DEVICE_COMPONENT_TXFLOWS);
        // Loading the list again makes handles to the old flows invalid, even though the entry
        // stays occupied until they are released. Reads through h fail from here on, but releasing
        // it must still work.
        CHECK_ERR(updateWith(DR_DEVICE_COMPONENT_TXFLOWS, 0x2200, txFlow(4, {1})), AUD_SUCCESS);
        CHECK_ERR(dr_txflow_get_num_slots(h, &slotIds), DR_ERR_INVALID_HANDLE);
        CHECK_ERR(dr_txflow_get_slot_channel(h, 0, &ch), DR_ERR_INVALID_HANDLE);
        dr_txflow_t other = nullptr;
        CHECK_ERR(dr_device_get_txflow(device, 0, &other), DR_ERR_NO_MORE_HANDLES); // the one entry is held
        CHECK_ERR(dr_txflow_release(h), AUD_SUCCESS);
        CHECK_ERR(dr_txflow_release(again), AUD_SUCCESS);
        CHECK_ERR(dr_device_get_txflow(device, 0, &other), AUD_SUCCESS); // freed with its last reference
        CHECK_ERR(dr_txflow_get_num_slots(other, &slotIds), AUD_SUCCESS);
        QCOMPARE(int(slotIds), 1);
        // There is one flow, so index 1 is out of range. other still holds the only entry, so the
        // size cannot be changed on the next line either.
        CHECK_ERR(dr_device_get_txflow(device, 1, &other), AUD_ERR_INVALIDPARAMETER);
        CHECK_ERR(dr_devices_set_num_handles(f.client, 0), AUD_ERR_INVALIDSTATE);
    }

    void labelRules_data()
    {
        // The rows start from channel 1 named "A" and labelled "Lead", and channel 2 named "B".
        // sent tells whether a request may leave the client: the rules are checked against the
        // loaded lists, so a refused call, or one with nothing to do, must not reach the device.
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("op"); // 0 add, 1 remove, 2 add with move
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("sent");
        QTest::newRow("own canonical") << 1 << 0 << QByteArray("A") << int(DR_ERR_LABEL_CANONICAL_THIS) << false;
        QTest::newRow("other canonical") << 1 << 0 << QByteArray("B") << int(DR_ERR_LABEL_CANONICAL_OTHER) << false;
        QTest::newRow("already here") << 1 << 0 << QByteArray("Lead") << int(AUD_SUCCESS) << false;
        QTest::newRow("on other channel") << 2 << 0 << QByteArray("Lead") << int(DR_ERR_LABEL_ON_OTHER) << false;
        QTest::newRow("moved") << 2 << 2 << QByteArray("Lead") << int(AUD_SUCCESS) << true;
        QTest::newRow("remove missing") << 1 << 1 << QByteArray("Nope") << int(DR_ERR_LABEL_MISSING) << false;
        QTest::newRow("remove from other") << 2 << 1 << QByteArray("Lead") << int(DR_ERR_LABEL_ON_OTHER) << false;
        QTest::newRow("remove") << 1 << 1 << QByteArray("Lead") << int(AUD_SUCCESS) << true;
        QTest::newRow("32 characters") << 1 << 0 << NAME32 << int(AUD_SUCCESS) << true;
        QTest::newRow("33 characters") << 1 << 0 << NAME33 << int(AUD_ERR_INVALIDPARAMETER) << false;
        QTest::newRow("empty") << 1 << 0 << QByteArray("") << int(AUD_ERR_INVALIDPARAMETER) << false;
        QTest::newRow("dot") << 1 << 0 << QByteArray("a.b") << int(AUD_ERR_INVALIDPARAMETER) << false;
    }
    void labelRules()
    {
        QFETCH(int, channel);
        QFETCH(int, op);
        QFETCH(QByteArray, name);
        QFETCH(bool, sent);
        QVERIFY(activate(capabilities(2, 0)));
        // Both lists have to be loaded first, since the client compares the new label with the
        // channel names as well as with the existing labels.
        CHECK_ERR(updateWith(DR_DEVICE_COMPONENT_TXCHANNELS, 0x2000, txChannels({{1, "A"}, {2, "B"}})), AUD_SUCCESS);
        ListBody labels(1, 6);
        int at = labels.str("Lead");
        labels.entries.u16(1).u16(1).u16(at);
        CHECK_ERR(updateWith(DR_DEVICE_COMPONENT_TXLABELS, 0x2010, labels.bytes()), AUD_SUCCESS);
        dr_txchannel_t *c = dr_device_txchannel_with_id(device, uint16_t(channel));
        dr_txlabel_t items[4];
        // count goes in as the room in items and comes back as the number of labels written.
        uint16_t count = 4;
        CHECK_ERR(dr_txchannel_get_labels(dr_device_txchannel_with_id(device, 1), &count, items), AUD_SUCCESS);
        QCOMPARE(int(count), 1);
        QCOMPARE(QByteArray(items[0].name), QByteArray("Lead"));
        dr_request_id_t id = nullptr;
        aud_error_t r = op == 1 ? dr_txchannel_remove_label(c, RoutingFixture::onDone, &id, name.constData())
                                : dr_txchannel_add_label(c, RoutingFixture::onDone, &id, name.constData(),
                                                         op == 2 ? DR_LABEL_FLAG_MOVE : 0);
        QTEST(int(r), "result");
        // id starts as null and is set only when a request goes out, so it shows whether the call
        // was settled locally.
        QCOMPARE(id != nullptr, sent);
        // Adding, moving and removing all use the same opcode.
        if (sent)
            QCOMPARE(int(be16(dev->take(f), 6)), 0x2011);
    }

    void subscribeRules()
    {
        QVERIFY(activate(capabilities(0, 1)));
        dr_rxchannel_t *c = dr_device_rxchannel_with_id(device, 1);
        dr_request_id_t id = nullptr;
        // Refused for lack of support here, yet accepted at the end of the test once the receive
        // channel has been read from the device.
        CHECK_ERR(dr_rxchannel_subscribe(c, RoutingFixture::onDone, &id, ".", "A"), AUD_ERR_NOTSUPPORTED);
        // The subscription text joins channel and device with '@', so the device name may not
        // contain one. A missing device is allowed only together with a missing channel, which
        // means unsubscribe.
        CHECK_ERR(dr_rxchannel_subscribe(c, RoutingFixture::onDone, &id, "Dev@x", "A"), AUD_ERR_INVALIDPARAMETER);
        CHECK_ERR(dr_rxchannel_subscribe(c, RoutingFixture::onDone, &id, nullptr, "A"), AUD_ERR_INVALIDPARAMETER);
        CHECK_ERR(dr_rxchannel_set_name(c, RoutingFixture::onDone, &id, NAME33.constData()), AUD_ERR_INVALIDPARAMETER);
        QVERIFY(!id);
        // A subscription of two 32-character names keeps both and its text whole.
        Bytes e;
        ListBody l(1, 20);
        // The heap starts at 32 and each long name takes 33 bytes with its NUL, so the strings lie
        // at 32, 65 and 98. The joined text has 32 + 1 + 32 = 65 characters.
        int chan = l.str(NAME32.constData()), devName = l.str(NAME32.constData()), name = l.str("In");
        l.entries.u16(1).u16(0x0008).u16(0).u16(chan).u16(devName).u16(name).u8(1).u8(0).u16(9).u16(0).u16(0);
        CHECK_ERR(updateWith(DR_DEVICE_COMPONENT_RXCHANNELS, 0x3000, l.bytes()), AUD_SUCCESS);
        QCOMPARE(QByteArray(dr_rxchannel_get_subscription(c)), NAME32 + "@" + NAME32);
        QCOMPARE(int(dr_rxchannel_get_status(c)), 9);
        CHECK_ERR(dr_rxchannel_subscribe(c, RoutingFixture::onDone, &id, ".", "A"), AUD_SUCCESS);
        // The request has not been answered: the channel and the receive flows become stale as
        // soon as it is sent.
        QVERIFY(dr_device_is_component_stale(device, DR_DEVICE_COMPONENT_RXFLOWS));
        QVERIFY(dr_rxchannel_is_stale(c));
    }

    void requestTableAndClient()
    {
        QVERIFY(activate(capabilities(1, 0)));
        // A new client has room for 16 requests. Once they are taken, both an explicit allocation
        // and an update, which needs an entry of its own, fail with AUD_ERR_NOBUFS.
        dr_request_id_t ids[16];
        for (int i = 0; i < 16; ++i)
            CHECK_ERR(dr_devices_allocate_request(f.client, device, RoutingFixture::onDone, &ids[i]), AUD_SUCCESS);
        dr_request_id_t extra = nullptr;
        CHECK_ERR(dr_devices_allocate_request(f.client, device, RoutingFixture::onDone, &extra), AUD_ERR_NOBUFS);
        CHECK_ERR(dr_device_update(device, DR_DEVICE_COMPONENT_TXCHANNELS, RoutingFixture::onDone, &extra),
                  AUD_ERR_NOBUFS);
        CHECK_ERR(dr_devices_cancel_request(f.client, ids[3]), AUD_SUCCESS);
        // Cancelling one leaves 15 in use, so the table still cannot be resized. The next
        // allocation gets the freed entry, so an id must not be used again after its request was
        // cancelled.
        CHECK_ERR(dr_devices_set_num_requests(f.client, 512), AUD_ERR_INVALIDSTATE);
        CHECK_ERR(dr_devices_allocate_request(f.client, device, RoutingFixture::onDone, &extra), AUD_SUCCESS);
        QCOMPARE(extra, ids[3]);
        CHECK_ERR(dr_devices_delete(f.client), AUD_ERR_INVALIDSTATE);
        dr_device_close(device); // its slotIds go with it, without callbacks
        // Keeps cleanup from closing the device a second time.
        device = nullptr;
        QCOMPARE(int(dr_devices_num_requests_in_use(f.client)), 0);
        QVERIFY(f.done.isEmpty());
        CHECK_ERR(dr_devices_set_num_requests(f.client, 512), AUD_SUCCESS);
    }

    void capabilityRefusalAndChange()
    {
        // A device that refuses the capability query still becomes ACTIVE, but has no channels and
        // reports status flag 2.
        QVERIFY(activate(QByteArray(), 0x0601));
        uint32_t flags = 0;
        CHECK_ERR(dr_device_get_status_flags(device, &flags), AUD_SUCCESS);
        QCOMPARE(int(flags), 2);
        // Starts at 9 so that the 0 expected below must have been written by the call.
        uint16_t count = 9;
        dr_txchannel_t **tx = nullptr;
        CHECK_ERR(dr_device_get_txchannels(device, &count, &tx), AUD_SUCCESS);
        QCOMPARE(int(count), 0);
        dr_request_id_t id = nullptr;
        CHECK_ERR(dr_device_query_capabilities(device, RoutingFixture::onDone, &id), AUD_SUCCESS);
        // A real answer now contradicts the state kept after the refusal, so the query itself ends
        // with the capability change error.
        QVERIFY(!dev->serve(f, 0x1000, capabilities(2, 2)).isEmpty());
        aud_error_t r;
        QVERIFY(f.waitFor(id, &r, 0));
        CHECK_ERR(r, DR_ERR_CAPABILITIES_CHANGED);
        const char *text = nullptr;
        dr_device_get_error(device, &text);
        QCOMPARE(QByteArray(text), QByteArray("Querying capabilities"));
    }

    void openRules()
    {
        dr_device_open_config_t c = {};
        dr_device_t *out = nullptr;
        c.flags = DR_DEVICE_CONFIG_ADDRESSES;
        c.num_addresses = 2;
        CHECK_ERR(dr_device_open_with_config(f.client, &c, &out), AUD_ERR_NOTFOUND); // both 0.0.0.0
        QVERIFY(!out);
        c.addresses[1].address = htonl(0x7F000001);
        CHECK_ERR(dr_device_open_with_config(f.client, &c, &out), AUD_SUCCESS);
        dr_address_t a[2] = {};
        // n goes in as the room in a and comes back as the number of addresses kept. The usable
        // address was the second one configured but is returned first, and its port 0 was replaced
        // by the default.
        unsigned n = 2;
        CHECK_ERR(dr_device_get_address(out, &n, a), AUD_SUCCESS);
        QCOMPARE(int(n), 1);
        QCOMPARE(int(a[0].port), DR_ARCP_PORT);
        dr_device_close(out);
        c.num_addresses = 0;
        c.flags = 0;
        CHECK_ERR(dr_device_open_with_config(f.client, &c, &out), AUD_ERR_INVALIDPARAMETER); // no name, no address
    }
};

// QTEST_GUILESS_MAIN uses QCoreApplication, so no display is needed. The .moc must be included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDrLoopback)
#include "tst_dr_loopback.moc"
