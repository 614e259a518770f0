// The browse network model: merging adverts per network, losing them, channels and labels,
// and the SDP nodes with their origin rule; every change as reported to the owner.
#include <QtTest>

#include "browse_events.h"

namespace {

QStringList events;

// SDP nodes appear under their key here, not their session name, because the tests check which key
// a node has after each update.
void onNode(db_browse_t *, const db_browse_node_t *node, uint32_t change)
{
    events << browsetest::changeText(change) + " " + browsetest::nodeText(node);
}

// Makes the smallest description the tests need. The origin address is fixed, so the id alone
// tells two sessions apart, and the version says which is newer. The tests pass the record on to
// db_browse_network_sdp_updated() and do not delete it themselves.
dante_sdp_t *sdp(uint64_t id, uint64_t version, const char *name = "S")
{
    QByteArray text = QString("v=0\r\no=- %1 %2 IN IP4 192.0.2.10\r\ns=%3\r\nt=0 0\r\n")
                          .arg(id).arg(version).arg(name).toLatin1();
    dante_sdp_t *r = nullptr;
    dante_sdp_new(text.constData(), size_t(text.size()), &r);
    return r;
}

// Everything but the two fields set here is zero. info must fit into router_info with its
// terminator, as it is copied without a length. The manufacturer is not zero, which ids() relies
// on.
db_routing_txt_t routing(const char *info)
{
    db_routing_txt_t r;
    memset(&r, 0, sizeof r);
    strcpy(r.router_info, info);
    r.manufacturer.data[0] = 'R';
    return r;
}

} // namespace

// init() gives each test, and each data row, a new and empty network, so the tests do not depend
// on their order.
class TestBrowseNetwork : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deviceAdverts();
    void lossFindsTheSameDevice_data();
    void lossFindsTheSameDevice();
    void perNetworkBits();
    void lostBlocks();
    void deviceLostClearsAll();
    void channelsAndLabels();
    void channelKeepsDevice();
    void names_data();
    void names();
    void ordering();
    void ids();
    void sdps();
    void clear();

private:
    uint32_t config[7] = {2, 0, 0, ~0u, 1, 30, 0};
    db_browse_network_t *net = nullptr;
    // The model sets this when a call has changed something. It is put back to 0 before a call
    // that is expected to change nothing, as an old 1 would otherwise remain.
    int changed = 0;
};

void TestBrowseNetwork::init()
{
    events.clear();
    changed = 0;
    net = db_browse_network_new(config, 0xFF);
    // Set before any advert is fed in, so that events starts with the first change.
    net->node_changed = onNode;
}

void TestBrowseNetwork::cleanup()
{
    db_browse_network_delete(net);
}

// Two kinds of advert under one name end up in one device, which lives until the last of them is
// lost.
void TestBrowseNetwork::deviceAdverts()
{
    db_conmon_txt_t cm;
    memset(&cm, 0, sizeof cm);
    cm.process = 3;
    db_routing_txt_t rt = routing("Ulvo");
    QCOMPARE(int(db_browse_network_conmon_updated(net, 0, "Amp-1", "amp-factory", 8810, &cm, &changed)), 0);
    QCOMPARE(changed, 1);
    changed = 0;
    QCOMPARE(int(db_browse_network_conmon_updated(net, 0, "Amp-1", "amp-factory", 8810, &cm, &changed)), 0);
    QCOMPARE(changed, 0); // the same advert again changes nothing
    QCOMPARE(int(db_browse_network_routing_updated(net, 0, "Amp-1", "amp-factory", 4440, &rt, &changed)), 0);
    db_browse_device_t *d = db_browse_network_device_at_index(net, 0);
    QCOMPARE(d->flags, uint32_t(DB_BROWSE_TYPE_ROUTING | DB_BROWSE_TYPE_CONMON));
    QCOMPARE(QByteArray(d->default_name), QByteArray("amp-factory"));
    QCOMPARE(d->routing.port, uint16_t(4440));
    QCOMPARE(QByteArray(d->routing.router_info), QByteArray("Ulvo"));
    QCOMPARE(d->conmon.process, uint16_t(3));
    QCOMPARE(int(db_browse_network_conmon_lost(net, 0, "Amp-1", &changed)), 0);
    QCOMPARE(int(db_browse_network_routing_lost(net, 0, "Amp-1", &changed)), 0);
    // The first conmon advert adds the device, its repeat says nothing, the routing advert changes
    // it, losing conmon changes it again, and losing routing, the last one, removes it.
    QCOMPARE(events, QStringList({"added device Amp-1", "changed device Amp-1", "changed device Amp-1",
                                  "removed device Amp-1"}));
    QCOMPARE(db_browse_network_get_num_devices(net), 0u);
    // A loss for a device that is not known is an error and does not create one.
    QCOMPARE(int(db_browse_network_routing_lost(net, 0, "Amp-1", &changed)), DB_BROWSE_ERR_NO_DEVICE);
}

void TestBrowseNetwork::lossFindsTheSameDevice_data()
{
    QTest::addColumn<QString>("lostAs");
    QTest::newRow("same") << "Amp-1";
    QTest::newRow("other case") << "amp-1";
    QTest::newRow("upper") << "AMP-1";
}

void TestBrowseNetwork::lossFindsTheSameDevice()
{
    // an advert learnt under one spelling and withdrawn under another leaves no ghost device
    QFETCH(QString, lostAs);
    db_routing_txt_t rt = routing("");
    db_browse_network_routing_updated(net, 0, "Amp-1", "a", 4440, &rt, &changed);
    QCOMPARE(int(db_browse_network_routing_lost(net, 0, qPrintable(lostAs), &changed)), 0);
    QCOMPARE(db_browse_network_get_num_devices(net), 0u);
    db_browse_network_routing_updated(net, 0, "Amp-1", "a", 4440, &rt, &changed);
    db_browse_network_channel_default_updated(net, 0, "Amp-1", "Mic", 1, nullptr, &changed);
    // The second half repeats the check for a channel. The routing advert is still there, so the
    // device remains and can be asked for its channel count.
    QCOMPARE(int(db_browse_network_channel_lost(net, 0, qPrintable(lostAs), "Mic", &changed)), 0);
    QCOMPARE(db_browse_network_device_at_index(net, 0)->num_channels, 0u);
}

// Each network keeps its own bits for a device, and the device's flags are what is still seen on
// at least one of them.
void TestBrowseNetwork::perNetworkBits()
{
    db_routing_txt_t rt = routing("x");
    db_browse_network_routing_updated(net, 0, "Amp-1", "a", 4440, &rt, &changed);
    db_browse_network_routing_updated(net, 1, "Amp-1", "a", 4440, &rt, &changed);
    // Network 7 has its bits at index 2, right behind those of networks 0 and 1.
    db_browse_network_routing_updated(net, 7, "Amp-1", "a", 4440, &rt, &changed); // local slot
    db_browse_device_t *d = db_browse_network_device_at_index(net, 0);
    QCOMPARE(d->network_flags[0], 1u);
    QCOMPARE(d->network_flags[1], 1u);
    QCOMPARE(d->network_flags[2], 1u);
    events.clear();
    db_browse_network_routing_lost(net, 0, "Amp-1", &changed);
    db_browse_network_routing_lost(net, 7, "Amp-1", &changed);
    QCOMPARE(d->flags, 1u);
    QCOMPARE(d->routing.port, uint16_t(4440)); // still vouched for on network 1
    // Both losses are reported although d->flags stays at 1 throughout, because the bits of a
    // single network changed.
    QCOMPARE(events, QStringList({"changed device Amp-1", "changed device Amp-1"}));
    // The device exists but has no routing bit left on network 0, so a second loss succeeds
    // without changing anything, unlike a loss for an unknown device.
    changed = 0;
    QCOMPARE(int(db_browse_network_routing_lost(net, 0, "Amp-1", &changed)), 0);
    QCOMPARE(changed, 0);
}

// The via advert keeps the device alive while the other two are lost, so that their blocks can
// still be looked at.
void TestBrowseNetwork::lostBlocks()
{
    db_routing_txt_t rt = routing("x");
    dante_id64_process_t idp = {{{1, 2, 3, 4, 5, 6, 7, 8}}, 9};
    db_browse_network_routing_updated(net, 0, "Amp-1", "a", 4440, &rt, &changed);
    db_browse_network_safe_mode_updated(net, 0, "Amp-1", "a", &idp, &changed, 2);
    db_version_t v = {1, 2, 3};
    db_browse_network_via_updated(net, 0, "Amp-1", "a", 9000, &idp, &v, &v, &changed);
    db_browse_network_safe_mode_lost(net, 0, "Amp-1", &changed);
    db_browse_network_routing_lost(net, 0, "Amp-1", &changed);
    db_browse_device_t *d = db_browse_network_device_at_index(net, 0);
    // A value in this block does not mean that the advert is still there; the flag has to be
    // checked for that.
    QCOMPARE(d->safe_mode.value, uint16_t(2)); // the safe-mode block stays
    QCOMPARE(d->safe_mode.process, uint16_t(9));
    QCOMPARE(d->routing.port, uint16_t(0)); // the routing block is zeroed
    QCOMPARE(d->routing.router_info[0], '\0');
    QCOMPARE(d->via.port, uint16_t(9000));
    QCOMPARE(QByteArray(d->default_name), QByteArray("a"));
    // Via was the last advert, so the device goes, even though its safe-mode block still holds
    // values.
    db_browse_network_via_lost(net, 0, "Amp-1", &changed);
    QCOMPARE(db_browse_network_get_num_devices(net), 0u);
}

void TestBrowseNetwork::deviceLostClearsAll()
{
    db_routing_txt_t rt = routing("x");
    db_conmon_txt_t cm;
    memset(&cm, 0, sizeof cm);
    db_browse_network_routing_updated(net, 0, "Amp-1", "a", 4440, &rt, &changed);
    db_browse_network_conmon_updated(net, 0, "Amp-1", "a", 8810, &cm, &changed);
    db_browse_network_conmon_updated(net, 1, "Amp-1", "a", 8810, &cm, &changed);
    events.clear();
    changed = 0;
    // One call drops routing and conmon together on network 0 and makes one event. Conmon is still
    // seen on network 1, so the device remains until it is lost there as well.
    QCOMPARE(int(db_browse_network_device_lost(net, 0, "Amp-1", &changed)), 0);
    QCOMPARE(changed, 1);
    QCOMPARE(db_browse_network_device_at_index(net, 0)->flags, uint32_t(DB_BROWSE_TYPE_CONMON));
    QCOMPARE(int(db_browse_network_device_lost(net, 1, "Amp-1", &changed)), 0);
    QCOMPARE(events, QStringList({"changed device Amp-1", "removed device Amp-1"}));
}

// Default names and labels find their channel by its id, so "02" and "Vocal", both sent for
// channel 3, meet in one channel. No device advert is sent at all: the first channel creates the
// device.
void TestBrowseNetwork::channelsAndLabels()
{
    db_browse_rate_encodings_t r48 = {48000, {}};
    dante_encoding_set_add(&r48.encodings, 24);
    db_browse_rate_encodings_t r96 = {96000, {}};
    QCOMPARE(int(db_browse_network_channel_default_updated(net, 0, "Amp-1", "02", 3, &r48, &changed)), 0);
    // Sent with 96000 on purpose, to differ from the rate the channel already has.
    QCOMPARE(int(db_browse_network_channel_label_updated(net, 0, "Amp-1", "Vocal", 3, &r96, &changed)), 0);
    QCOMPARE(int(db_browse_network_channel_default_updated(net, 0, "Amp-1", "01", 1, &r48, &changed)), 0);
    db_browse_device_t *d = db_browse_network_device_at_index(net, 0);
    QCOMPARE(d->num_channels, 2u);
    QCOMPARE(d->channels[0]->id, uint16_t(1)); // by channel id
    db_browse_channel_t *c3 = d->channels[1];
    QCOMPARE(c3->sample_rate, 48000u); // the first rate is kept
    QCOMPARE(c3->encoding_list.count, uint16_t(1));
    QCOMPARE(c3->num_labels, 1u);
    QCOMPARE(QByteArray(c3->labels[0]->name), QByteArray("Vocal"));
    // The name may be a default name or a label; one that is neither is an error and removes
    // nothing.
    QCOMPARE(int(db_browse_network_channel_lost(net, 0, "Amp-1", "Nope", &changed)), DB_BROWSE_ERR_NO_CHANNEL);
    // Losing the label leaves channel 3 standing, since its default name is still advertised.
    QCOMPARE(int(db_browse_network_channel_lost(net, 0, "Amp-1", "Vocal", &changed)), 0);
    QCOMPARE(int(db_browse_network_channel_lost(net, 0, "Amp-1", "02", &changed)), 0);
    QCOMPARE(int(db_browse_network_channel_lost(net, 0, "Amp-1", "01", &changed)), 0);
    // The device is reported before its first channel and, when the last channel is gone, after
    // it.
    QCOMPARE(events, QStringList({"added device Amp-1", "added channel 3 02", "added label Vocal",
                                  "added channel 1 01", "removed label Vocal", "removed channel 3 02",
                                  "removed channel 1 01", "removed device Amp-1"}));
}

void TestBrowseNetwork::channelKeepsDevice()
{
    db_routing_txt_t rt = routing("x");
    db_browse_network_routing_updated(net, 0, "Amp-1", "a", 4440, &rt, &changed);
    // A label alone is enough to create channel 2, with no default name and no rate.
    db_browse_network_channel_label_updated(net, 0, "Amp-1", "Vocal", 2, nullptr, &changed);
    events.clear();
    db_browse_network_routing_lost(net, 0, "Amp-1", &changed);
    QCOMPARE(events, QStringList({"changed device Amp-1"}));
    QCOMPARE(db_browse_network_get_num_devices(net), 1u);
    // The label was all that held the channel, and the channel all that held the device, so both
    // go.
    db_browse_network_channel_lost(net, 0, "Amp-1", "Vocal", &changed);
    QCOMPARE(db_browse_network_get_num_devices(net), 0u);
}

// Names of 1 to 31 characters are taken; an empty one or one of 32 is refused with 3. The rows
// stand on both sides of the upper limit.
void TestBrowseNetwork::names_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("result");
    QTest::newRow("31") << 31 << 0;
    QTest::newRow("32") << 32 << 3;
    QTest::newRow("empty") << 0 << 3;
}

void TestBrowseNetwork::names()
{
    QFETCH(int, length);
    QFETCH(int, result);
    QByteArray name(length, 'n');
    db_routing_txt_t rt = routing("x");
    QCOMPARE(int(db_browse_network_routing_updated(net, 0, name.constData(), "a", 1, &rt, &changed)), result);
    QCOMPARE(int(db_browse_network_channel_default_updated(net, 0, "Amp", name.constData(), 1, nullptr, &changed)),
             result);
    // The default name has the same upper limit but may be empty, so the empty row expects 0 here
    // and not 3.
    QCOMPARE(int(db_browse_network_routing_updated(net, 0, "Amp", name.constData(), 1, &rt, &changed)),
             length == 32 ? 3 : 0);
}

void TestBrowseNetwork::ordering()
{
    db_routing_txt_t rt = routing("x");
    QStringList names;
    // The devices go in from 19 down to 0, against the sorted order. Odd numbers are spelled dev-
    // and even ones DEV-, so a comparison that minds case would put all the even ones first.
    for (int i = 19; i >= 0; --i) {
        QString n = QString(i % 2 ? "dev-%1" : "DEV-%1").arg(i, 2, 10, QChar('0'));
        names << n;
        db_browse_network_routing_updated(net, 0, qPrintable(n), "a", 1, &rt, &changed);
    }
    QCOMPARE(db_browse_network_get_num_devices(net), 20u);
    // Neighbours must be strictly ascending, so two devices that differ only in case would fail as
    // well. The index just past the end has to give null.
    const auto sorted = [this](uint32_t count) {
        for (uint32_t i = 0; i + 1 < count; ++i)
            QVERIFY(QString(db_browse_network_device_at_index(net, i)->name)
                        .compare(db_browse_network_device_at_index(net, i + 1)->name, Qt::CaseInsensitive)
                    < 0);
        QVERIFY(!db_browse_network_device_at_index(net, count));
    };
    sorted(20);
    // every device is found wherever it stands, under any spelling: no second one is made
    for (const QString &n : names)
        db_browse_network_routing_updated(net, 0, qPrintable(n.toUpper()), "a", 1, &rt, &changed);
    QCOMPARE(db_browse_network_get_num_devices(net), 20u);
    // The list begins with 19, so its even positions hold the odd numbers, and those ten are
    // withdrawn in lower case.
    for (int i = 0; i < names.size(); i += 2)
        QCOMPARE(int(db_browse_network_routing_lost(net, 0, qPrintable(names.at(i).toLower()), &changed)), 0);
    QCOMPARE(db_browse_network_get_num_devices(net), 10u);
    sorted(10);
    // The devices left must come from the odd positions. A name that is not in the list gives -1,
    // and -1 % 2 is -1, so that would fail too.
    for (uint32_t i = 0; i < 10; ++i)
        QVERIFY(names.indexOf(db_browse_network_device_at_index(net, i)->name) % 2 == 1);
}

void TestBrowseNetwork::ids()
{
    db_routing_txt_t rt = routing("x");
    // The model is set in the routing advert alone; conmon's stays zero to the end.
    rt.model.data[0] = 'M';
    db_conmon_txt_t cm;
    memset(&cm, 0, sizeof cm);
    db_browse_network_routing_updated(net, 0, "A", "a", 1, &rt, &changed);
    db_browse_network_conmon_updated(net, 0, "A", "a", 1, &cm, &changed);
    db_browse_device_t *d = db_browse_network_device_at_index(net, 0);
    // Pointers are compared, which shows which block the id was taken from and not just its value.
    QCOMPARE(db_browse_device_get_manufacturer_id(d), &d->routing.manufacturer); // conmon's is zero
    cm.manufacturer.data[0] = 'C';
    db_browse_network_conmon_updated(net, 0, "A", "a", 1, &cm, &changed);
    // Once conmon has an id of its own, it goes before the one from routing.
    QCOMPARE(db_browse_device_get_manufacturer_id(d), &d->conmon.manufacturer);
    db_browse_network_routing_lost(net, 0, "A", &changed);
    // The loss zeroed the routing block and conmon never had a model, so there is none to return.
    QVERIFY(!db_browse_device_get_model_id(d));
}

void TestBrowseNetwork::sdps()
{
    QCOMPARE(int(db_browse_network_sdp_updated(net, DB_SDP_SOURCE_SAP, "a1", sdp(5, 2), &changed)), 0);
    // an older version of the same session changes nothing
    changed = 0;
    // A refused description gives 20 and leaves the node as it was.
    QCOMPARE(int(db_browse_network_sdp_updated(net, DB_SDP_SOURCE_SAP, "b2", sdp(5, 1), &changed)), 20);
    QCOMPARE(changed, 0);
    // the same version from the domain manager takes the node's place, unreported when equal
    QCOMPARE(int(db_browse_network_sdp_updated(net, DB_SDP_SOURCE_DOMAIN, "Stage", sdp(5, 2), &changed)), 0);
    QCOMPARE(db_browse_network_sdp_at_index(net, 0)->source, uint32_t(DB_SDP_SOURCE_DOMAIN));
    // and a SAP announcement of the same version does not take it back
    QCOMPARE(int(db_browse_network_sdp_updated(net, DB_SDP_SOURCE_SAP, "a1", sdp(5, 2), &changed)), 20);
    // a higher version with another text is reported changed
    QCOMPARE(int(db_browse_network_sdp_updated(net, DB_SDP_SOURCE_SAP, "a1", sdp(5, 3, "T"), &changed)), 0);
    // All the calls so far were about session 5, so there is one node, whatever key or source they
    // came with.
    QCOMPARE(db_browse_network_get_num_sdps(net), 1u);
    QCOMPARE(int(db_browse_network_sdp_updated(net, DB_SDP_SOURCE_SAP, "c3", sdp(6, 1), &changed)), 0);
    // a key reused for another session drops the old node
    QCOMPARE(int(db_browse_network_sdp_updated(net, DB_SDP_SOURCE_SAP, "c3", sdp(7, 1), &changed)), 0);
    QCOMPARE(int(db_browse_network_sdp_removed(net, DB_SDP_SOURCE_SAP, "zz", &changed)), DB_BROWSE_ERR_NO_SDP);
    // Key and source must both match: c3 came by SAP, so the domain manager cannot remove it.
    QCOMPARE(int(db_browse_network_sdp_removed(net, DB_SDP_SOURCE_DOMAIN, "c3", &changed)), DB_BROWSE_ERR_NO_SDP);
    QCOMPARE(int(db_browse_network_sdp_removed(net, DB_SDP_SOURCE_SAP, "c3", &changed)), 0);
    // Taking over the node with an equal description is silent, and so are the refused ones.
    // Version 3 is reported under a1, so the node has taken the key of that update. Session 7
    // under c3 first removes session 6 and then adds its own node.
    QCOMPARE(events, QStringList({"added sdp a1", "changed sdp a1", "added sdp c3", "removed sdp c3",
                                  "added sdp c3", "removed sdp c3"}));
    QCOMPARE(db_browse_network_get_num_sdps(net), 1u);
    // What remains is session 5 in its highest version.
    QCOMPARE(dante_sdp_get_description(db_browse_network_sdp_at_index(net, 0)->sdp)->session_version, 3u);
}

void TestBrowseNetwork::clear()
{
    db_routing_txt_t rt = routing("x");
    db_browse_network_routing_updated(net, 0, "A", "a", 1, &rt, &changed);
    db_browse_network_sdp_updated(net, 0, "k", sdp(1, 1), &changed);
    events.clear();
    // With AUD_TRUE each removal is reported, the device first and then the SDP node; with
    // AUD_FALSE the network is emptied in silence.
    db_browse_network_clear(net, AUD_TRUE);
    QCOMPARE(events, QStringList({"removed device A", "removed sdp k"}));
    // The network can be filled again after a clear, and the second one needs something to remove.
    db_browse_network_routing_updated(net, 0, "A", "a", 1, &rt, &changed);
    events.clear();
    db_browse_network_clear(net, AUD_FALSE);
    QVERIFY(events.isEmpty());
    QCOMPARE(db_browse_network_get_num_devices(net), 0u);
}

QTEST_GUILESS_MAIN(TestBrowseNetwork)
#include "tst_browse_network.moc"
