#include <QtTest>

#include "fakeserver.h"
#include "qmdnsengine/browser.h"
#include "qmdnsengine/cache.h"
#include "qmdnsengine/resolver.h"
#include "qmdnsengine/service.h"

using namespace QMdnsEngine;

namespace {
const QByteArray Type = "_velmar-ad._udp.local.";
const QByteArray Inst = "amp-1._velmar-ad._udp.local.";
const QMap<QByteArray, QByteArray> Txt1{{"ProductFamily", "taAES67"}, {"mac_addr", "00:11:22:33:44:55"}};
const QMap<QByteArray, QByteArray> Txt2{{"ProductFamily", "taAES67"}, {"mac_addr", "00:11:22:33:44:66"}};
} // namespace

class TestMdnsEngine : public QObject
{
    Q_OBJECT

private slots:
    void cacheRequeriesAndExpires();
    void cacheGoodbyeAndFlush_data();
    void cacheGoodbyeAndFlush();
    void cacheManyRecordsOfOneName();
    void cacheTellsWhatChanged();
    void cacheHoldsALargeNetwork();
    void cacheFullDropsWhatExpiresFirst();
    void queriesBackOff();
    void knownAnswersSuppressAndSplit();
    void browserReportsCompleteServices();
    void browserRemovesOnGoodbyeAndTtl_data();
    void browserRemovesOnGoodbyeAndTtl();
    void resolverOncePerAddress();
    void resolverFollowsNewAddresses_data();
    void resolverFollowsNewAddresses();
    void browseStartedAgain_data();
    void browseStartedAgain();
    void questionStartedAnew_data();
    void questionStartedAnew();
    void droppedQuestionsAtTheirBound();
    void reconfirmFlushesUnanswered();
    void addressLookUpsBackOff_data();
    void addressLookUpsBackOff();
    void unbrowsedTypesLeftOut();
};

void TestMdnsEngine::cacheRequeriesAndExpires()
{
    qint64 now = 0;
    Cache cache;
    cache.setClock([&] { return now; });
    QSignalSpy query(&cache, &Cache::shouldQuery);
    QSignalSpy expired(&cache, &Cache::recordExpired);
    cache.addRecord(rec::a("amp-1.local.", "192.0.2.2", 100));
    QList<qint64> when;
    for (now = 0; now <= 101000; now += 100) {
        const int before = query.count();
        cache.process();
        if (query.count() > before)
            when.append(now);
        if (!expired.isEmpty())
            break;
    }
    QCOMPARE(when.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const qint64 lo = (80 + 5 * i) * 1000, hi = lo + 2000;
        QVERIFY2(when.at(i) >= lo && when.at(i) <= hi, QByteArray::number(when.at(i)));
    }
    QCOMPARE(now, qint64(100000));
    Record r;
    QVERIFY(!cache.lookupRecord("amp-1.local.", A, r));
}

void TestMdnsEngine::cacheGoodbyeAndFlush_data()
{
    QTest::addColumn<Record>("second");
    QTest::addColumn<qint64>("secondAt");
    QTest::addColumn<bool>("firstGoesAt1s");
    Record bye = rec::a("amp-1.local.", "192.0.2.2", 0);
    QTest::newRow("goodbye") << bye << qint64(5000) << true;
    QTest::newRow("cache-flush answer with new data") << rec::a("amp-1.local.", "192.0.2.9") << qint64(5000) << true;
    Record shared = rec::a("amp-1.local.", "192.0.2.9");
    shared.setFlushCache(false);
    QTest::newRow("shared answer with new data") << shared << qint64(5000) << false;
    // records of the same set that came in during the last second stay (RFC 6762 10.2)
    QTest::newRow("cache-flush within a second") << rec::a("amp-1.local.", "192.0.2.9") << qint64(500) << false;
}

void TestMdnsEngine::cacheGoodbyeAndFlush()
{
    QFETCH(Record, second);
    QFETCH(qint64, secondAt);
    QFETCH(bool, firstGoesAt1s);
    qint64 now = 0;
    Cache cache;
    cache.setClock([&] { return now; });
    const Record first = rec::a("amp-1.local.", "192.0.2.2");
    cache.addRecord(first);
    now = secondAt;
    cache.addRecord(second);
    now = secondAt + 999;
    cache.process();
    QList<Record> left;
    cache.lookupRecords("amp-1.local.", A, left);
    QVERIFY(std::any_of(left.begin(), left.end(), [&](const Record &r) { return r.sameAs(first); }));
    now = secondAt + 1000;
    cache.process();
    cache.lookupRecords("amp-1.local.", A, left);
    QCOMPARE(std::any_of(left.begin(), left.end(), [&](const Record &r) { return r.sameAs(first); }), !firstGoesAt1s);
}

void TestMdnsEngine::cacheManyRecordsOfOneName()
{
    qint64 now = 0;
    Cache cache;
    cache.setClock([&] { return now; });
    QSignalSpy added(&cache, &Cache::recordAdded);
    QSignalSpy expired(&cache, &Cache::recordExpired);
    const auto dev = [](int i, quint32 ttl = 4500) {
        return rec::ptr(Type, "dev-" + QByteArray::number(i) + '.' + Type, ttl);
    };
    for (int i = 0; i < 1000; ++i)
        cache.addRecord(dev(i, i % 2 ? 4500 : 100)); // the even ones live 100 s
    QCOMPARE(added.count(), 1000);
    QCOMPARE(cache.size(), 1000);
    now = 1000;
    cache.addRecord(dev(999)); // known: refreshed, not added
    QCOMPARE(added.count(), 1000);
    QCOMPARE(cache.receivedAt(dev(999)), qint64(1000));
    cache.removeRecord(dev(501));
    QCOMPARE(expired.count(), 1);
    QCOMPARE(cache.receivedAt(dev(501)), qint64(-1));

    // the TTL takes the even ones out; every other record is still found by its data
    now = 100000;
    cache.process();
    QCOMPARE(expired.count(), 501);
    QCOMPARE(cache.size(), 499);
    for (int i = 0; i < 1000; ++i) {
        const qint64 expect = i % 2 == 0 || i == 501 ? -1 : i == 999 ? 1000 : 0;
        QCOMPARE(cache.receivedAt(dev(i)), expect);
    }
    QList<Record> left;
    QVERIFY(cache.lookupRecords(Type, PTR, left));
    QCOMPARE(left.size(), 499);
    now = 101000;
    cache.addRecord(dev(0));
    cache.addRecord(dev(3));
    QCOMPARE(added.count(), 1001);
    QCOMPARE(cache.receivedAt(dev(3)), now);
}

void TestMdnsEngine::cacheTellsWhatChanged()
{
    qint64 now = 0;
    Cache cache;
    cache.setClock([&] { return now; });
    const Record first = rec::a("amp-1.local.", "192.0.2.2");
    QVERIFY(cache.addRecord(first));                               // new
    now = 100;
    QVERIFY(!cache.addRecord(first));                              // a repeat only renews it
    Record upper = rec::a("AMP-1.local.", "192.0.2.2", 60);
    QVERIFY(!cache.addRecord(upper));                              // same record in other case
    Record got;
    QVERIFY(cache.lookupRecord("amp-1.local.", A, got));
    QCOMPARE(got.name(), QByteArray("AMP-1.local."));              // as received last
    QCOMPARE(got.ttl(), quint32(60));
    Record shared = rec::a("amp-1.local.", "192.0.2.9");
    shared.setFlushCache(false);
    QVERIFY(cache.addRecord(shared));                              // a second address
    QVERIFY(cache.lookupRecord("amp-1.local.", A, got));
    QCOMPARE(got.address(), QHostAddress("192.0.2.9"));
    now = 200;
    QVERIFY(cache.addRecord(first));                               // the first is the latest again
    QVERIFY(cache.lookupRecord("amp-1.local.", A, got));
    QCOMPARE(got.address(), QHostAddress("192.0.2.2"));
    QVERIFY(!cache.addRecord(first));
    QVERIFY(cache.addRecord(rec::a("amp-1.local.", "192.0.2.2", 0))); // goodbye
    QVERIFY(!cache.addRecord(rec::a("amp-2.local.", "192.0.2.3", 0))); // goodbye of nothing held
}

void TestMdnsEngine::cacheHoldsALargeNetwork()
{
    // 5000 devices with two services each: 35,000 records, none of them pushed out.
    qint64 now = 0;
    Cache cache;
    cache.setClock([&] { return now; });
    QSignalSpy expired(&cache, &Cache::recordExpired);
    const QByteArray other = "_netaudio-arc._udp.local.";
    for (int i = 0; i < 5000; ++i) {
        const QByteArray n = "dev-" + QByteArray::number(i);
        const QByteArray host = n + ".local.";
        for (const QByteArray &type : {Type, other}) {
            cache.addRecord(rec::ptr(type, n + '.' + type));
            cache.addRecord(rec::srv(n + '.' + type, host, 4440));
            cache.addRecord(rec::txt(n + '.' + type, Txt1));
        }
        cache.addRecord(rec::a(host, "198.18.0.2"));
    }
    QCOMPARE(cache.size(), 35000);
    QCOMPARE(expired.count(), 0);
    Record r;
    QVERIFY(cache.lookupRecord("dev-0._velmar-ad._udp.local.", SRV, r));
    QVERIFY(cache.lookupRecord("dev-4999.local.", A, r));
}

void TestMdnsEngine::cacheFullDropsWhatExpiresFirst()
{
    qint64 now = 0;
    Cache cache;
    cache.setClock([&] { return now; });
    cache.setMaximumRecords(100);
    QSignalSpy expired(&cache, &Cache::recordExpired);
    const auto host = [](int i) { return "h-" + QByteArray::number(i) + ".local."; };
    // TTLs 1000 s down to 901 s, received in that order; each renewed once, which moves its
    // expiry but not the order
    for (int i = 0; i < 100; ++i)
        cache.addRecord(rec::a(host(i), "192.0.2.2", quint32(1000 - i)));
    now = 1000;
    for (int i = 0; i < 100; ++i)
        cache.addRecord(rec::a(host(i), "192.0.2.2", quint32(1000 - i)));
    // renewing the last one for long makes the one before it the first to go
    cache.addRecord(rec::a(host(99), "192.0.2.2", 4500));
    for (int k = 0; k < 3; ++k) {
        cache.addRecord(rec::a("new-" + QByteArray::number(k) + ".local.", "192.0.2.3", 4500));
        QCOMPARE(cache.size(), 100);
        QCOMPARE(expired.count(), k + 1);
        QCOMPARE(expired.last().first().value<Record>().name(), host(98 - k));
    }
    Record r;
    QVERIFY(cache.lookupRecord(host(99), A, r));
    QVERIFY(!cache.lookupRecord(host(96), A, r));
    QVERIFY(cache.lookupRecord(host(95), A, r));
}

void TestMdnsEngine::queriesBackOff()
{
    FakeServer server;
    Browser browser(&server, Type);
    const qint64 t0 = server.now;
    QList<qint64> sentAt;
    for (qint64 t = t0; t <= t0 + 70000; t += 50) {
        const int before = server.questionsFor(Type, PTR);
        server.advance(t);
        if (server.questionsFor(Type, PTR) > before)
            sentAt.append(t - t0);
    }
    QVERIFY(sentAt.size() >= 6);
    QCOMPARE(sentAt.first(), qint64(0)); // at once
    QVERIFY(sentAt.at(1) - sentAt.at(0) >= 1000);
    for (int i = 2; i < sentAt.size(); ++i)
        QVERIFY2(sentAt.at(i) - sentAt.at(i - 1) >= 2 * (sentAt.at(i - 1) - sentAt.at(i - 2)),
                 QByteArray::number(sentAt.at(i)));
}

void TestMdnsEngine::knownAnswersSuppressAndSplit()
{
    FakeServer server;
    Browser browser(&server, Type);
    server.advance(server.now);
    QList<Record> ptrs;
    for (int i = 0; i < 300; ++i)
        ptrs.append(rec::ptr(Type, QByteArray("dev-") + QByteArray::number(i) + '.' + Type, 100));
    server.receive(ptrs);
    // one record past half its TTL is no longer offered as known
    FakeServer::sizes.clear();
    server.sent.clear();
    server.advance(server.now + 1000);
    QVERIFY(server.questionsFor(Type, PTR) == 1);
    QList<Message> ptrQuery;
    for (const Message &m : server.sent) {
        bool mine = m.queries().isEmpty();
        for (const Query &q : m.queries())
            mine |= q.type() == PTR;
        if (mine)
            ptrQuery.append(m);
    }
    int known = 0;
    for (int i = 0; i < ptrQuery.size(); ++i) {
        known += ptrQuery.at(i).records().size();
        QCOMPARE(ptrQuery.at(i).isTruncated(), i + 1 < ptrQuery.size());
    }
    QCOMPARE(known, 300);
    QVERIFY(ptrQuery.size() > 1);
    for (int size : qAsConst(FakeServer::sizes))
        QVERIFY2(size <= Querier::MaxPacket, QByteArray::number(size));

    server.receive({rec::ptr(Type, "fresh." + Type, 4500)});
    server.sent.clear();
    server.advance(server.now + 60000); // the 300 are now below half their TTL
    int offered = 0;
    for (const Message &m : server.sent)
        for (const Record &r : m.records())
            offered += r.type() == PTR;
    QCOMPARE(offered, 1);
}

void TestMdnsEngine::browserReportsCompleteServices()
{
    FakeServer server;
    Cache cache;
    Browser browser(&server, Type, &cache);
    QSignalSpy added(&browser, &Browser::serviceAdded);
    QSignalSpy updated(&browser, &Browser::serviceUpdated);
    server.advance(server.now);

    server.receive({rec::ptr(Type, Inst)});
    QCOMPARE(added.count(), 0);
    // the missing SRV and TXT are asked for
    server.advance(server.now + Querier::FollowUpDelay);
    QCOMPARE(server.questionsFor(Inst, SRV), 1);
    QCOMPARE(server.questionsFor(Inst, TXT), 1);
    server.receive({rec::srv(Inst, "amp-1.local.", 49494)});
    QCOMPARE(added.count(), 0); // TXT still missing
    server.receive({rec::txt(Inst, Txt1)});
    QCOMPARE(added.count(), 1);
    const Service s = added.first().first().value<Service>();
    QCOMPARE(s.name(), QByteArray("amp-1"));
    QCOMPARE(s.hostname(), QByteArray("amp-1.local."));
    QCOMPARE(s.port(), quint16(49494));
    QCOMPARE(s.attributes(), Txt1);
    // the same records again change nothing; new TXT data is an update
    server.receive({rec::ptr(Type, Inst), rec::srv(Inst, "amp-1.local.", 49494), rec::txt(Inst, Txt1)});
    QCOMPARE(added.count() + updated.count(), 1);
    server.now += 2000;
    server.receive({rec::txt(Inst, Txt2)});
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.first().first().value<Service>().attributes(), Txt2);
    // the old TXT leaving one second later is no change
    server.advance(server.now + 1000);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(added.count(), 1);
    QVERIFY(cache.size() >= 3); // the owner's cache holds the records too
}

void TestMdnsEngine::browserRemovesOnGoodbyeAndTtl_data()
{
    QTest::addColumn<bool>("goodbye");
    QTest::addColumn<quint32>("ttl");
    QTest::addColumn<qint64>("goneAfter");
    QTest::newRow("goodbye") << true << quint32(120) << qint64(1000);
    QTest::newRow("ttl") << false << quint32(120) << qint64(120000);
    QTest::newRow("short ttl") << false << quint32(4) << qint64(4000);
}

void TestMdnsEngine::browserRemovesOnGoodbyeAndTtl()
{
    QFETCH(bool, goodbye);
    QFETCH(quint32, ttl);
    QFETCH(qint64, goneAfter);
    FakeServer server;
    Browser browser(&server, Type);
    QSignalSpy added(&browser, &Browser::serviceAdded);
    QSignalSpy removed(&browser, &Browser::serviceRemoved);
    server.advance(server.now);
    server.receive({rec::ptr(Type, Inst, ttl), rec::srv(Inst, "amp-1.local.", 49494, ttl), rec::txt(Inst, Txt1, ttl)});
    QCOMPARE(added.count(), 1);
    const qint64 t = server.now;
    if (goodbye)
        server.receive({rec::ptr(Type, Inst, 0), rec::srv(Inst, "amp-1.local.", 49494, 0), rec::txt(Inst, Txt1, 0)});
    server.sent.clear();
    qint64 firstQuery = -1;
    for (qint64 at = t; at < t + goneAfter; at += 10) {
        server.advance(at);
        if (firstQuery < 0 && server.questionsFor(Inst, SRV) > 0)
            firstQuery = at - t;
    }
    server.advance(t + goneAfter - 1);
    QCOMPARE(removed.count(), 0);
    if (!goodbye) { // refreshed first at 80-85 % of the TTL, leaving the peer time to answer
        QVERIFY(firstQuery >= 0);
        QVERIFY2(firstQuery >= qint64(ttl) * 800 && firstQuery <= qint64(ttl) * 850, QByteArray::number(firstQuery));
    }
    server.advance(t + goneAfter);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().value<Service>().attributes(), Txt1);
    QCOMPARE(removed.first().first().value<Service>().name(), QByteArray("amp-1"));
}

void TestMdnsEngine::resolverOncePerAddress()
{
    FakeServer server;
    Resolver resolver(&server, "amp-1.local.");
    QSignalSpy resolved(&resolver, &Resolver::resolved);
    server.advance(server.now);
    QCOMPARE(server.questionsFor("amp-1.local.", A), 1);
    Record v6;
    v6.setName("amp-1.local.");
    v6.setType(AAAA);
    v6.setAddress(QHostAddress("fe80::1"));
    v6.setTtl(120);
    server.receive({v6, rec::a("other.local.", "192.0.2.7")});
    QCOMPARE(resolved.count(), 0);
    server.receive({rec::a("AMP-1.local.", "192.0.2.2"), rec::a("amp-1.local.", "192.0.2.3")});
    server.receive({rec::a("amp-1.local.", "192.0.2.2")});
    QCOMPARE(resolved.count(), 2);
    QCOMPARE(resolved.at(0).first().value<QHostAddress>(), QHostAddress("192.0.2.2"));
    QCOMPARE(resolved.at(1).first().value<QHostAddress>(), QHostAddress("192.0.2.3"));
    // answered: no more queries until the cache wants a refresh
    server.sent.clear();
    server.advance(server.now + 30000);
    QCOMPARE(server.questionsFor("amp-1.local.", A), 0);

    // a second resolver of a cached host needs no query at all
    server.sent.clear();
    Resolver again(&server, "amp-1.local.");
    QSignalSpy resolvedAgain(&again, &Resolver::resolved);
    server.advance(server.now + 10);
    QTRY_COMPARE(resolvedAgain.count(), 2);
    QCOMPARE(server.questionsFor("amp-1.local.", A), 0);
}

// A resolver that follows its host after the first address: the followed address moves only
// once the cache no longer holds it (flushed by a cache-flush record received more than a
// second after it, expired, or given a goodbye), to the address held that came last, or else
// to the next one heard. A record within the second of the followed one, and a shared record,
// add an address and move nothing (RFC 6762 10.2). Nothing is asked for while following.
// Each step of later is one response, 0.1 s after the step before ("a,b": two records), or a
// wait ("wait": 2 s, "wait N": N s); a record may be "shared" (no cache-flush), a "goodbye" or
// live "ttl=N" seconds (120). Each move is reported as "address at S", S seconds after the
// first response; the test runs 3 s past the last step.
void TestMdnsEngine::resolverFollowsNewAddresses_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<QStringList>("reported");
    const QStringList none;
    QTest::newRow("cache-flush within a second adds an address") << "192.0.2.3" << QStringList{"192.0.2.33"} << none;
    // a host's two addresses in two responses 0.1 s apart, in turns of order every 5 s
    QTest::newRow("two responses within a second, the followed one first")
        << "192.0.2.3" << QStringList{"192.0.2.4", "wait 5", "192.0.2.3", "192.0.2.4", "wait 5", "192.0.2.4", "192.0.2.3"}
        << none;
    QTest::newRow("two responses within a second, the followed one last")
        << "192.0.2.3" << QStringList{"192.0.2.4", "wait 5", "192.0.2.4", "192.0.2.3", "wait 5", "192.0.2.3", "192.0.2.4"}
        << none;
    QTest::newRow("shared record adds an address") << "192.0.2.3" << QStringList{"wait", "192.0.2.33 shared"} << none;
    QTest::newRow("same address again") << "192.0.2.3" << QStringList{"wait", "192.0.2.3"} << none;
    QTest::newRow("two addresses at once") << "192.0.2.3,192.0.2.4" << QStringList{"wait", "192.0.2.4,192.0.2.3"} << none;
    // a renumbered host: its old address goes a second after the new one came
    QTest::newRow("moved, cache-flush") << "192.0.2.3" << QStringList{"wait", "192.0.2.33"}
                                        << QStringList{"192.0.2.33 at 3.1"};
    QTest::newRow("moved and back") << "192.0.2.3" << QStringList{"wait", "192.0.2.33", "wait", "192.0.2.3"}
                                    << QStringList{"192.0.2.33 at 3.1", "192.0.2.3 at 5.2"};
    QTest::newRow("cache-flush to a held address") << "192.0.2.3,192.0.2.4" << QStringList{"wait", "192.0.2.4"}
                                                   << QStringList{"192.0.2.4 at 3.1"};
    // another host claims the name; its owner defends it (RFC 6762 9)
    QTest::newRow("owner defends within a second")
        << "192.0.2.3" << QStringList{"wait", "192.0.2.66", "wait 0.7", "192.0.2.3"} << none;
    QTest::newRow("claim repeated, the owner defending each within a second")
        << "192.0.2.3"
        << QStringList{"wait", "192.0.2.66", "wait 0.7", "192.0.2.3", "wait 1.1", "192.0.2.66", "wait 0.7",
                       "192.0.2.3", "wait 1.1", "192.0.2.66", "wait 0.7", "192.0.2.3"}
        << none;
    QTest::newRow("owner defends late") << "192.0.2.3" << QStringList{"wait", "192.0.2.66", "wait 1.5", "192.0.2.3"}
                                        << QStringList{"192.0.2.66 at 3.1", "192.0.2.3 at 4.7"};
    QTest::newRow("goodbye of the old one") << "192.0.2.3" << QStringList{"192.0.2.3 goodbye", "192.0.2.33"}
                                            << QStringList{"192.0.2.33 at 0.2"};
    QTest::newRow("reported one expires, another held") << "192.0.2.3 ttl=10,192.0.2.4" << QStringList{"wait 12"}
                                                        << QStringList{"192.0.2.4 at 10.0"};
    QTest::newRow("goodbye of the reported one, another held")
        << "192.0.2.3,192.0.2.4" << QStringList{"192.0.2.3 goodbye"} << QStringList{"192.0.2.4 at 0.1"};
    QTest::newRow("goodbye of the reported one, the newest of those held")
        << "192.0.2.3" << QStringList{"192.0.2.4 shared", "wait", "192.0.2.5 shared", "192.0.2.3 goodbye"}
        << QStringList{"192.0.2.5 at 2.3"};
    QTest::newRow("shared record once the reported one is gone")
        << "192.0.2.3" << QStringList{"192.0.2.3 goodbye", "wait", "192.0.2.33 shared"}
        << QStringList{"192.0.2.33 at 2.2"};
}

void TestMdnsEngine::resolverFollowsNewAddresses()
{
    QFETCH(QString, first);
    QFETCH(QStringList, later);
    QFETCH(QStringList, reported);
    FakeServer server;
    const QByteArray host = "amp-1.local.";
    const auto response = [&host](const QString &step) {
        QList<Record> records;
        for (const QString &one : step.split(',')) {
            const QStringList parts = one.split(' ');
            quint32 ttl = parts.contains("goodbye") ? 0 : 120;
            for (const QString &p : parts) {
                if (p.startsWith("ttl="))
                    ttl = p.mid(4).toUInt();
            }
            Record r = rec::a(host, parts.first().toLatin1().constData(), ttl);
            r.setFlushCache(!parts.contains("shared"));
            records << r;
        }
        return records;
    };
    // the cache's timers run every 0.1 s on the way
    const auto runFor = [&server](qint64 ms) {
        for (const qint64 end = server.now + ms; server.now < end;)
            server.advance(qMin(end, server.now + 100));
    };
    Resolver resolver(&server, host);
    server.advance(server.now);
    const qint64 t0 = server.now;
    QString followed;
    QStringList got;
    connect(&resolver, &Resolver::resolved, &resolver, [&](const QHostAddress &a) {
        if (followed.isEmpty()) {
            resolver.follow(); // as a caller does at the first address
            followed = a.toString();
            return;
        }
        got << QStringLiteral("%1 at %2").arg(a.toString()).arg(double(server.now - t0) / 1000, 0, 'f', 1);
    });
    server.receive(response(first));
    QCOMPARE(followed, first.section(',', 0, 0).section(' ', 0, 0));
    server.sent.clear();
    for (const QString &step : qAsConst(later)) {
        if (step.startsWith(QLatin1String("wait"))) {
            const QString seconds = step.section(' ', 1);
            runFor(seconds.isEmpty() ? 2000 : qint64(seconds.toDouble() * 1000));
            continue;
        }
        runFor(100);
        server.receive(response(step));
    }
    runFor(3000);
    QCOMPARE(got, reported);
    server.advance(server.now + 150000); // past the TTL: still nothing asked
    QCOMPARE(server.questionsFor(host, A), 0);
}

// A browse stopped and started again. At once (a client that starts over) it goes on with its
// back-off. After a longer stop it is a new question: asked at once for a unicast answer, then
// after 1, 2, 4 s, and the device that announced itself meanwhile (left out then: nobody
// browsed) is listed from its answer.
void TestMdnsEngine::browseStartedAgain_data()
{
    QTest::addColumn<qint64>("stoppedFor");
    QTest::addColumn<bool>("asNew");
    QTest::newRow("a minute") << qint64(60000) << true;
    QTest::newRow("just past the window") << Querier::ReaskWindow << true;
    QTest::newRow("within the window") << Querier::ReaskWindow - 1 << false;
    QTest::newRow("at once") << qint64(0) << false;
}

void TestMdnsEngine::browseStartedAgain()
{
    QFETCH(qint64, stoppedFor);
    QFETCH(bool, asNew);
    FakeServer server;
    const QByteArray host = "amp-1.local.";
    const QList<Record> device{rec::ptr(Type, Inst), rec::srv(Inst, host, 49494), rec::txt(Inst, Txt1),
                               rec::a(host, "192.0.2.3")};
    auto *browser = new Browser(&server, Type);
    const qint64 t0 = server.now;
    for (qint64 t = t0; t <= t0 + 600000; t += 250) // ten minutes: 256 s between queries by now
        server.advance(t);
    delete browser;
    server.receive(device);
    server.advance(server.now + stoppedFor);
    server.sent.clear();
    Browser again(&server, Type);
    QSignalSpy added(&again, &Browser::serviceAdded);
    const qint64 start = server.now;
    QList<qint64> sentAt;
    QList<bool> unicast;
    for (qint64 t = start; t <= start + 8000; t += 50) {
        server.advance(t);
        bool asked = false;
        for (const Message &m : qAsConst(server.sent))
            for (const Query &query : m.queries())
                if (query.type() == PTR) {
                    sentAt << t - start;
                    unicast << query.unicastResponse();
                    asked = true;
                }
        server.sent.clear();
        if (asked)
            server.receive(device); // the device answers
    }
    if (!asNew) {
        QCOMPARE(sentAt, QList<qint64>());
        return;
    }
    QCOMPARE(sentAt, (QList<qint64>{0, 1000, 3000, 7000}));
    QCOMPARE(unicast, (QList<bool>{true, false, false, false}));
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().first().value<Service>().name(), QByteArray("amp-1"));
}

// A question started anew (a user asking the network again) is sent at once for a unicast
// answer and backs off from there, whatever it asked before: dropped just now, or still asked
// for another caller.
void TestMdnsEngine::questionStartedAnew_data()
{
    QTest::addColumn<bool>("heldByAnother");
    QTest::addColumn<qint64>("stoppedFor");
    QTest::newRow("dropped just now") << false << qint64(0);
    QTest::newRow("dropped a minute ago") << false << qint64(60000);
    QTest::newRow("asked for another caller") << true << qint64(0);
}

void TestMdnsEngine::questionStartedAnew()
{
    QFETCH(bool, heldByAnother);
    QFETCH(qint64, stoppedFor);
    FakeServer server;
    Querier *q = Querier::of(&server);
    q->addQuestion(Type, PTR, Querier::Continuous);
    if (heldByAnother)
        q->addQuestion(Type, PTR, Querier::Continuous);
    const qint64 t0 = server.now;
    for (qint64 t = t0; t <= t0 + 600000; t += 250) // ten minutes: 256 s between queries by now
        server.advance(t);
    q->removeQuestion(Type, PTR);
    server.advance(server.now + stoppedFor);
    server.sent.clear();
    q->addNewQuestion(Type, PTR, Querier::Continuous);
    const qint64 start = server.now;
    QList<qint64> sentAt;
    QList<bool> unicast;
    for (qint64 t = start; t <= start + 8000; t += 50) {
        server.advance(t);
        for (const Message &m : qAsConst(server.sent))
            for (const Query &query : m.queries()) {
                sentAt << t - start;
                unicast << query.unicastResponse();
            }
        server.sent.clear();
    }
    QCOMPARE(sentAt, (QList<qint64>{0, 1000, 3000, 7000}));
    QCOMPARE(unicast, (QList<bool>{true, false, false, false}));
}

// The back-off memory at its bound under churn: each removal looks at the entries it forgets
// only, however many are held; the newest are kept, the oldest go.
void TestMdnsEngine::droppedQuestionsAtTheirBound()
{
    FakeServer server;
    Querier *q = Querier::of(&server);
    const auto host = [](int i) { return "h-" + QByteArray::number(i) + ".local."; };
    const auto askAndDrop = [&](int i) {
        q->addQuestion(host(i), A, Querier::Continuous);
        server.advance(server.now); // sent: remembered when dropped
        q->removeQuestion(host(i), A);
    };
    q->addQuestion("kept.local.", A, Querier::Continuous); // one question stays throughout
    const int bound = 2 + 1024; // with the one being dropped
    int i = 0;
    for (; i < 3 * bound; ++i) // all within one window: none forgotten by time
        askAndDrop(i);
    QVERIFY2(q->leftSize() <= bound, QByteArray::number(q->leftSize()));
    const quint64 before = q->leftVisits();
    const int churn = 20000;
    for (int n = 0; n < churn; ++n, ++i)
        askAndDrop(i);
    const quint64 visits = q->leftVisits() - before;
    QVERIFY2(visits <= quint64(churn), QByteArray::number(visits));
    QVERIFY(q->leftSize() <= bound);
    // the one dropped last goes on from where it stood; the first ones were forgotten
    server.sent.clear();
    q->addQuestion(host(i - 1), A, Querier::Continuous);
    q->addQuestion(host(0), A, Querier::Continuous);
    server.advance(server.now);
    QCOMPARE(server.questionsFor(host(i - 1), A), 0);
    QCOMPARE(server.questionsFor(host(0), A), 1);
    // past the window every entry goes, each looked at once
    const quint64 held = quint64(q->leftSize()), atEnd = q->leftVisits();
    server.advance(server.now + Querier::ReaskWindow);
    q->removeQuestion(host(0), A);
    QVERIFY(q->leftVisits() - atEnd <= held + 2);
    QCOMPARE(q->leftSize(), 1);
}

void TestMdnsEngine::reconfirmFlushesUnanswered()
{
    FakeServer server;
    Querier *q = Querier::of(&server);
    Browser browser(&server, Type);
    QSignalSpy removed(&browser, &Browser::serviceRemoved);
    server.advance(server.now);
    server.receive({rec::ptr(Type, Inst), rec::srv(Inst, "amp-1.local.", 49494), rec::txt(Inst, Txt1),
                    rec::ptr(Type, "amp-2." + Type), rec::srv("amp-2." + Type, "amp-2.local.", 1),
                    rec::txt("amp-2." + Type, Txt1), rec::ptr(Type, "amp-3." + Type),
                    rec::srv("amp-3." + Type, "amp-3.local.", 1), rec::txt("amp-3." + Type, Txt1)});
    server.sent.clear();
    const qint64 t = server.now;
    q->reconfirm(rec::ptr(Type, Inst));
    q->reconfirm(rec::ptr(Type, "amp-2." + Type));
    server.advance(t);
    // asked without offering the records being checked; the others are offered as usual, so
    // that only the owners of those two answer
    QCOMPARE(server.questionsFor(Type, PTR), 1);
    QList<QByteArray> offered;
    for (const Message &m : server.sent)
        for (const Record &r : m.records())
            if (r.type() == PTR)
                offered.append(r.target());
    QCOMPARE(offered, QList<QByteArray>{"amp-3." + Type});
    server.advance(t + 500);
    server.receive({rec::ptr(Type, "amp-2." + Type)}); // amp-2 answers, amp-1 does not
    server.advance(t + Querier::ReconfirmWait);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().value<Service>().name(), QByteArray("amp-1"));
}

// An address asked for over and over, as a client that starts its look-up again does (a
// continuous question added and dropped every 7.5 s): while the cache holds the address,
// nothing goes out; without it, the queries go on backing off across the restarts, and only
// the first asks for a unicast answer.
void TestMdnsEngine::addressLookUpsBackOff_data()
{
    QTest::addColumn<bool>("cached");
    QTest::newRow("cached") << true;
    QTest::newRow("not answered") << false;
}

void TestMdnsEngine::addressLookUpsBackOff()
{
    QFETCH(bool, cached);
    FakeServer server;
    Querier *q = Querier::of(&server);
    const QByteArray host = "amp-1.local.";
    if (cached)
        server.receive({rec::a(host, "192.0.2.2")});
    server.sent.clear();
    const qint64 t0 = server.now;
    QList<qint64> sentAt;
    QList<bool> unicast;
    bool asking = false;
    for (qint64 t = t0; t <= t0 + 75000; t += 50) {
        if ((t - t0) % 7500 == 0) {
            if (asking)
                q->removeQuestion(host, A);
            q->addQuestion(host, A, Querier::Continuous);
            asking = true;
        }
        server.advance(t);
        for (const Message &m : qAsConst(server.sent))
            for (const Query &query : m.queries())
                if (query.type() == A) {
                    sentAt.append(t - t0);
                    unicast.append(query.unicastResponse());
                }
        server.sent.clear();
    }
    if (cached) { // its refresh comes at 80 % of its 120 s, after the end
        QCOMPARE(sentAt, QList<qint64>());
        return;
    }
    QVERIFY(sentAt.size() >= 4);
    QCOMPARE(sentAt.first(), qint64(0));
    QVERIFY(unicast.first());
    for (int i = 1; i < unicast.size(); ++i)
        QVERIFY2(!unicast.at(i), QByteArray::number(sentAt.at(i)));
    QVERIFY(sentAt.at(1) - sentAt.at(0) >= 1000);
    for (int i = 2; i < sentAt.size(); ++i)
        QVERIFY2(sentAt.at(i) - sentAt.at(i - 1) >= 2 * (sentAt.at(i - 1) - sentAt.at(i - 2)),
                 QByteArray::number(sentAt.at(i)));
    int steady = 0;
    for (qint64 at : qAsConst(sentAt))
        steady += at >= 25000 && at < 75000;
    QVERIFY2(steady <= 3, QByteArray::number(steady));
}

// A datagram that announces a type nobody here browses is left out, with the records of the
// instance and host it names; records of wanted names and records that no such pointer names
// are kept, wherever they stand in the datagram.
void TestMdnsEngine::unbrowsedTypesLeftOut()
{
    FakeServer server;
    Querier *q = Querier::of(&server);
    Browser browser(&server, Type);
    Resolver resolver(&server, "shared.local."); // a host both kinds of device name
    QSignalSpy added(&browser, &Browser::serviceAdded);
    const QByteArray other = "_netaudio-arc._udp.local.";
    const QByteArray dev = "dev-1." + other;
    server.receive({rec::a("amp-1.local.", "192.0.2.2"), rec::ptr(other, dev), rec::srv(dev, "dev-1.local.", 4440),
                    rec::txt(dev, {{"arcp_vers", "2.8.1"}}), rec::a("dev-1.local.", "192.0.2.5"),
                    rec::ptr(other, "dev-2." + other), rec::srv("dev-2." + other, "shared.local.", 4440),
                    rec::a("shared.local.", "192.0.2.6"), rec::srv("lone." + other, "lone.local.", 1),
                    rec::txt(Inst, Txt1), rec::srv(Inst, "amp-1.local.", 49494), rec::ptr(Type, Inst)});
    QCOMPARE(added.count(), 1);
    Record r;
    QVERIFY(q->cache()->lookupRecord(Inst, SRV, r));
    QVERIFY(q->cache()->lookupRecord("amp-1.local.", A, r)); // no unbrowsed pointer names it
    QVERIFY(q->cache()->lookupRecord("shared.local.", A, r));
    QVERIFY(q->cache()->lookupRecord("lone." + other, SRV, r));
    QVERIFY(!q->cache()->lookupRecord(other, PTR, r));
    QVERIFY(!q->cache()->lookupRecord(dev, SRV, r));
    QVERIFY(!q->cache()->lookupRecord(dev, TXT, r));
    QVERIFY(!q->cache()->lookupRecord("dev-1.local.", A, r));
    QVERIFY(!q->cache()->lookupRecord("dev-2." + other, SRV, r));

    // once someone browses the type, its answers are kept
    Browser second(&server, other);
    QSignalSpy addedOther(&second, &Browser::serviceAdded);
    server.receive({rec::ptr(other, dev), rec::srv(dev, "dev-1.local.", 4440), rec::txt(dev, {{"arcp_vers", "2.8.1"}}),
                    rec::a("dev-1.local.", "192.0.2.5")});
    QCOMPARE(addedOther.count(), 1);
    QVERIFY(q->cache()->lookupRecord("dev-1.local.", A, r));
}

QTEST_GUILESS_MAIN(TestMdnsEngine)
#include "tst_mdns_engine.moc"
