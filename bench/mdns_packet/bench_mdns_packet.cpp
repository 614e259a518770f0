// Decoding one device's answer (PTR + SRV + TXT + A) and handing it to the querier that keeps
// the cache, per packet. "Refresh" re-announces devices already cached, "Fresh" adds new ones.
// The argument is the number of records cached (four per device; "fresh" fills the cache up to
// it, then starts over); the cost per packet should not grow with it.
// "browse" does what the program does with each datagram: decoded with the querier's filter,
// a browser of the type (with a cache of its own) beside it; "foreign" is the answer of a type
// nobody browses.
// "dropAtBound" asks a question, sends it and drops it, with the memory of dropped questions
// (their back-off) full; the argument is the number of other questions held, which sets that
// bound. The cost per question should not grow with it.
// "resolverChurn" runs the mDNS client under churn of services whose hosts never resolve (no
// address published): each iteration one comes and the oldest goes with a goodbye; the argument
// is how many stay listed. "resolvers" is how many resolvers the client holds at the end: as
// many as the services listed, however long it ran.
#include "VelmarMdnsClient.h"
#include "qmdnsengine/abstractserver.h"
#include "qmdnsengine/browser.h"
#include "qmdnsengine/cache.h"
#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"
#include "qmdnsengine/record.h"
#include "qmdnsengine/resolver.h"
#include "querier.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace QMdnsEngine;

namespace {

// On a busy machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

class NullServer : public AbstractServer
{
public:
    void sendMessage(const Message &) override {}
    void sendMessageToAll(const Message &) override {}
};

const QByteArray Type = "_velmar-ad._udp.local.";

QByteArray answerPacket(int device, const QByteArray &type = Type)
{
    const QByteArray instance = "amp-" + QByteArray::number(device);
    const QByteArray full = instance + '.' + type;
    const QByteArray host = instance + ".local.";
    PacketWriter w(true);
    Record ptr;
    ptr.setName(type);
    ptr.setType(PTR);
    ptr.setTtl(4500);
    ptr.setTarget(full);
    w.addRecord(ptr);
    Record srv;
    srv.setName(full);
    srv.setType(SRV);
    srv.setFlushCache(true);
    srv.setTtl(120);
    srv.setTarget(host);
    srv.setPort(49494);
    w.addRecord(srv);
    Record txt;
    txt.setName(full);
    txt.setType(TXT);
    txt.setFlushCache(true);
    txt.setTtl(4500);
    txt.addAttribute("ProductFamily", "taAES67");
    txt.addAttribute("Model", "amp-4x");
    txt.addAttribute("mac_addr", "00:11:22:33:" + QByteArray::number(0x10 + device % 200, 16) + ":01");
    txt.addAttribute("FwVersion", "1.4.2");
    w.addRecord(txt);
    Record a;
    a.setName(host);
    a.setType(A);
    a.setFlushCache(true);
    a.setTtl(120);
    a.setAddress(QHostAddress(quint32(0xc0000200 + device % 250)));
    w.addRecord(a);
    return w.packet();
}

void decode(benchmark::State &state)
{
    const QByteArray packet = answerPacket(1);
    for (auto _ : state) {
        Message m;
        benchmark::DoNotOptimize(fromPacket(packet, m));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decode)->ComputeStatistics("min", fastest);

void decodeAndCache(benchmark::State &state, bool fresh)
{
    const int devices = qMax(1, int(state.range(0)) / 4);
    QVector<QByteArray> packets;
    for (int i = 0; i < devices; ++i)
        packets.append(answerPacket(i));
    NullServer server;
    Querier *querier = Querier::of(&server);
    qint64 clock = 0;
    querier->setClock([&clock] { return clock; });
    querier->cache()->setMaximumRecords(1 << 30);
    int i = 0;
    auto feed = [&](const QByteArray &packet) {
        Message m;
        fromPacket(packet, m);
        Q_EMIT server.messageReceived(m);
        ++clock;
    };
    if (!fresh) {
        for (const QByteArray &p : packets)
            feed(p);
    }
    for (auto _ : state) {
        if (fresh && i == devices) {
            state.PauseTiming();
            delete querier;
            querier = Querier::of(&server);
            querier->setClock([&clock] { return clock; });
            querier->cache()->setMaximumRecords(1 << 30);
            i = 0;
            state.ResumeTiming();
        }
        feed(packets.at(i));
        i = fresh ? i + 1 : (i + 1) % devices;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cached"] = querier->cache()->size();
}
BENCHMARK_CAPTURE(decodeAndCache, refresh, false)->Arg(4)->Arg(1000)->Arg(10000)->Arg(40000)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(decodeAndCache, fresh, true)->Arg(1000)->Arg(10000)->Arg(40000)->ComputeStatistics("min", fastest);

void browse(benchmark::State &state, bool foreign)
{
    const int devices = qMax(1, int(state.range(0)) / 4);
    QVector<QByteArray> packets;
    for (int i = 0; i < devices; ++i)
        packets.append(answerPacket(i, foreign ? "_netaudio-arc._udp.local." : Type));
    NullServer server;
    Querier *querier = Querier::of(&server);
    qint64 clock = 0;
    querier->setClock([&clock] { return clock; });
    querier->cache()->setMaximumRecords(1 << 30);
    Cache cache;
    Browser browser(&server, Type, &cache);
    const auto feed = [&](const QByteArray &packet) {
        Message m;
        fromPacket(packet, m, server.nameFilter());
        Q_EMIT server.messageReceived(m);
        ++clock;
    };
    for (const QByteArray &p : packets)
        feed(p);
    int i = 0;
    for (auto _ : state) {
        feed(packets.at(i));
        i = (i + 1) % devices;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cached"] = querier->cache()->size();
}
BENCHMARK_CAPTURE(browse, refresh, false)->Arg(1000)->Arg(10000)->Arg(40000)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(browse, foreign, true)->Arg(1000)->Arg(10000)->Arg(40000)->ComputeStatistics("min", fastest);

void dropAtBound(benchmark::State &state)
{
    const int held = int(state.range(0));
    NullServer server;
    Querier *querier = Querier::of(&server);
    qint64 clock = 0; // frozen: every question is dropped within one window
    querier->setClock([&clock] { return clock; });
    const auto name = [](int i) { return "h-" + QByteArray::number(i) + ".local."; };
    for (int i = 0; i < held; ++i)
        querier->addQuestion("held-" + QByteArray::number(i) + ".local.", A, Querier::Continuous);
    querier->process();
    int i = 0;
    const auto askAndDrop = [&] {
        querier->addQuestion(name(i), A, Querier::Continuous);
        querier->process();
        querier->removeQuestion(name(i), A);
        ++i;
    };
    while (i < 2 * (held + 1024)) // past the bound
        askAndDrop();
    for (auto _ : state)
        askAndDrop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dropAtBound)->Arg(0)->Arg(1000)->Arg(10000)->ComputeStatistics("min", fastest);

void resolverChurn(benchmark::State &state)
{
    const int live = int(state.range(0));
    class Feed : public NullServer
    {
    public:
        void receive(const QByteArray &packet)
        {
            Message m;
            if (fromPacket(packet, m, nameFilter()))
                Q_EMIT messageReceived(m);
        }
    } server;
    qint64 clock = 0;
    Querier::of(&server)->setClock([&clock] { return clock; });
    VelmarMdnsClient client(1, &server, 22, Type.constData(), nullptr);
    // one device's pointer, service and TXT records (no address), or their goodbyes
    const auto service = [](int device, quint32 ttl) {
        PacketWriter w(true);
        QByteArray packet = answerPacket(device);
        Message m;
        fromPacket(packet, m);
        for (Record r : m.records()) {
            if (r.type() == A)
                continue;
            r.setTtl(ttl);
            w.addRecord(r);
        }
        return w.packet();
    };
    int next = 0;
    const auto churn = [&] {
        clock += 100;
        server.receive(service(next, 4500));
        if (next >= live)
            server.receive(service(next - live, 0));
        clock += 1000; // the goodbyes take effect
        Querier::of(&server)->cache()->process();
        Querier::of(&server)->process();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++next;
    };
    for (auto _ : state)
        churn();
    state.SetItemsProcessed(state.iterations());
    state.counters["resolvers"] = client.findChildren<Resolver *>().size();
}
BENCHMARK(resolverChurn)->Arg(10)->Arg(100)->ComputeStatistics("min", fastest);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the cache's timers want an event dispatcher
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
