// The DNS-SD calls, answered by the mDNS engine on a private thread (where a DNS-SD daemon
// would stand). Each reference owns a socket pair: the engine queues replies and writes a byte
// when the queue stops being empty; DNSServiceProcessResult reads it and runs the replies.

#include "dante_dnssd.h"

#include "qmdnsengine/cache.h"
#include "qmdnsengine/dns.h"
#include "qmdnsengine/server.h"
#include "querier.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QNetworkInterface>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <pthread.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

using namespace QMdnsEngine;

namespace {

enum Kind { BrowseKind, ResolveKind, QueryKind };

struct Reply {
    DNSServiceFlags flags = 0;
    uint32_t ifIndex = 0;
    DNSServiceErrorType err = kDNSServiceErr_NoError;
    std::string a, b, c; // browse: name, type, domain; resolve: fullname, host; query: fullname
    uint16_t port = 0;   // network order
    uint16_t rrtype = 0, rrclass = 0;
    std::string data;    // TXT or rdata
    uint32_t ttl = 0;
};

// Shared by the caller's reference and the engine-side operation.
struct Channel {
    int appFd = -1;
    int engineFd = -1;
    std::mutex mutex;
    std::deque<Reply> queue;

    void push(Reply r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const bool wasEmpty = queue.empty();
        queue.push_back(std::move(r));
        if (wasEmpty && engineFd >= 0) {
            const char byte = 1;
            (void)::send(engineFd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
};

std::string toStd(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

QByteArray withDot(QByteArray s)
{
    if (!s.endsWith('.'))
        s += '.';
    return s;
}

class RecordOperation;
class ResolveOperation;

// The operations that follow one link's records, indexed by owner name (nameKey), so that a
// record costs one look-up however many operations are open.
struct Followers {
    QHash<QByteArray, QList<RecordOperation *>> records;
    QHash<QByteArray, QList<ResolveOperation *>> resolves;
    QList<ResolveOperation *> touched; // resolves whose name had a record in the current message
    QSet<ResolveOperation *> touchedSet;

    template <typename T>
    static void add(QHash<QByteArray, QList<T *>> &index, const QByteArray &key, T *op)
    {
        index[key].append(op);
    }
    template <typename T>
    static void remove(QHash<QByteArray, QList<T *>> &index, const QByteArray &key, T *op)
    {
        auto it = index.find(key);
        if (it == index.end())
            return;
        it->removeOne(op);
        if (it->isEmpty())
            index.erase(it);
    }
    void forget(ResolveOperation *op)
    {
        if (touchedSet.remove(op))
            touched.removeOne(op);
    }
};

struct Link {
    int index;
    Server *server;
    Querier *querier;
    Followers *followers;
};

// One operation of one reference, on the engine thread.
class Operation : public QObject
{
public:
    Operation(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}
    ~Operation() override
    {
        std::lock_guard<std::mutex> lock(m_channel->mutex);
        if (m_channel->engineFd >= 0)
            ::close(m_channel->engineFd);
        m_channel->engineFd = -1;
    }
    virtual void attach(const Link &link) = 0;
    void fail(Reply r) { m_channel->push(std::move(r)); }

protected:
    std::shared_ptr<Channel> m_channel;
};

// Add and remove events for the records of one name and type on each link.
class RecordOperation : public Operation
{
public:
    RecordOperation(std::shared_ptr<Channel> c, const QByteArray &name, quint16 type, bool anew = false)
        : Operation(std::move(c)), m_name(name), m_key(nameKey(name)), m_type(type), m_anew(anew)
    {}
    ~RecordOperation() override
    {
        for (const Link &l : qAsConst(m_links)) {
            Followers::remove(l.followers->records, m_key, this);
            if (m_queriers.value(l.index))
                l.querier->removeQuestion(m_name, m_type);
        }
    }
    void attach(const Link &link) override
    {
        m_links.append(link);
        m_queriers.insert(link.index, link.querier);
        Followers::add(link.followers->records, m_key, this);
        QList<Record> known;
        link.querier->cache()->lookupRecords(m_name, m_type, known);
        for (const Record &r : known)
            report(r, link.index, true);
        if (m_anew)
            link.querier->addNewQuestion(m_name, m_type, Querier::Continuous);
        else
            link.querier->addQuestion(m_name, m_type, Querier::Continuous);
    }
    // A record owned by this operation's name was added to or dropped from the link's cache.
    void onRecord(const Record &r, int index, bool add)
    {
        if (r.type() == m_type)
            report(r, index, add);
    }

protected:
    virtual void report(const Record &r, int index, bool add) = 0;
    QByteArray m_name;
    QByteArray m_key;
    quint16 m_type;

private:
    bool m_anew;
    QList<Link> m_links;
    QHash<int, QPointer<Querier>> m_queriers;
};

// A browse started asks the network at once, as a new question, however soon after the last
// browse of its type ended (a user's Rediscover stops and starts it within the second); the
// resolves and record queries that callers start over keep their back-off.
class BrowseOperation : public RecordOperation
{
public:
    BrowseOperation(std::shared_ptr<Channel> c, const QByteArray &regtype)
        : RecordOperation(std::move(c), regtype + "local.", PTR, true), m_regtype(regtype)
    {}

private:
    void report(const Record &r, int index, bool add) override
    {
        QList<QByteArray> labels;
        if (!splitName(r.target(), labels) || labels.isEmpty())
            return;
        Reply reply;
        reply.flags = add ? kDNSServiceFlagsAdd : 0;
        reply.ifIndex = uint32_t(index);
        reply.a = toStd(labels.first());
        reply.b = toStd(m_regtype);
        reply.c = "local.";
        m_channel->push(std::move(reply));
    }
    QByteArray m_regtype;
};

// Answers once the link's cache holds the SRV and TXT records of the instance, and again
// whenever either changes; looked at after each message that carried a record of the name
// and after each record of the name expires.
class ResolveOperation : public Operation
{
public:
    ResolveOperation(std::shared_ptr<Channel> c, const QByteArray &fullName)
        : Operation(std::move(c)), m_fullName(fullName), m_key(nameKey(fullName))
    {}
    ~ResolveOperation() override
    {
        for (const Link &l : qAsConst(m_links)) {
            Followers::remove(l.followers->resolves, m_key, this);
            l.followers->forget(this);
            if (m_queriers.value(l.index)) {
                l.querier->removeQuestion(m_fullName, SRV);
                l.querier->removeQuestion(m_fullName, TXT);
            }
        }
    }
    void attach(const Link &link) override
    {
        m_links.append(link);
        m_queriers.insert(link.index, link.querier);
        Followers::add(link.followers->resolves, m_key, this);
        link.querier->addQuestion(m_fullName, SRV, Querier::UntilAnswered);
        link.querier->addQuestion(m_fullName, TXT, Querier::UntilAnswered);
        check(link.querier, link.index);
    }
    void check(Querier *q, int index)
    {
        Record srv, txt;
        if (!q->cache()->lookupRecord(m_fullName, SRV, srv) || !q->cache()->lookupRecord(m_fullName, TXT, txt))
            return;
        const QByteArray seen = srv.rdata() + '\0' + txt.rdata();
        if (m_last.value(index) == seen)
            return;
        m_last.insert(index, seen);
        Reply reply;
        reply.ifIndex = uint32_t(index);
        reply.a = toStd(m_fullName);
        reply.b = toStd(srv.target());
        reply.port = htons(srv.port());
        reply.data = toStd(txt.rdata());
        m_channel->push(std::move(reply));
    }

private:
    QByteArray m_fullName;
    QByteArray m_key;
    QHash<int, QByteArray> m_last;
    QList<Link> m_links;
    QHash<int, QPointer<Querier>> m_queriers;
};

class QueryOperation : public RecordOperation
{
public:
    QueryOperation(std::shared_ptr<Channel> c, const QByteArray &name, quint16 type, quint16 cls)
        : RecordOperation(std::move(c), name, type), m_class(cls)
    {}

private:
    void report(const Record &r, int index, bool add) override
    {
        const QByteArray rdata = r.rdata();
        if (rdata.size() > 0xffff)
            return;
        Reply reply;
        reply.flags = add ? kDNSServiceFlagsAdd : 0;
        reply.ifIndex = uint32_t(index);
        reply.a = toStd(m_name);
        reply.rrtype = m_type;
        reply.rrclass = m_class;
        reply.data = toStd(rdata);
        reply.ttl = add ? r.ttl() : 0;
        m_channel->push(std::move(reply));
    }
    quint16 m_class;
};

// Hands a link's cache events and received records to the operations that follow their names.
void follow(const Link &link, QObject *context)
{
    Followers *f = link.followers;
    Querier *q = link.querier;
    const int index = link.index;
    QObject::connect(q, &Querier::recordReceived, context, [f](const Record &r, bool changed) {
        if (!changed) // it renews what the cache held: no answer of a resolve can differ
            return;
        const auto it = f->resolves.constFind(nameKey(r.name()));
        if (it == f->resolves.constEnd())
            return;
        for (ResolveOperation *op : *it) {
            if (!f->touchedSet.contains(op)) {
                f->touchedSet.insert(op);
                f->touched.append(op);
            }
        }
    });
    QObject::connect(q, &Querier::messageHandled, context, [f, q, index] {
        const QList<ResolveOperation *> touched = f->touched;
        f->touched.clear();
        f->touchedSet.clear();
        for (ResolveOperation *op : touched)
            op->check(q, index);
    });
    QObject::connect(q->cache(), &Cache::recordAdded, context, [f, index](const Record &r) {
        const QList<RecordOperation *> ops = f->records.value(nameKey(r.name()));
        for (RecordOperation *op : ops)
            op->onRecord(r, index, true);
    });
    QObject::connect(q->cache(), &Cache::recordExpired, context, [f, q, index](const Record &r) {
        const QByteArray k = nameKey(r.name());
        const QList<RecordOperation *> ops = f->records.value(k);
        for (RecordOperation *op : ops)
            op->onRecord(r, index, false);
        const QList<ResolveOperation *> resolves = f->resolves.value(k);
        for (ResolveOperation *op : resolves)
            op->check(q, index);
    });
}

// Lives on the engine thread.
class Engine : public QObject
{
public:
    ~Engine() override
    {
        // The operations unhook from the links' indexes, which must still be there.
        qDeleteAll(m_operations);
        m_operations.clear();
        for (const Link &l : qAsConst(m_links)) {
            delete l.server;
            delete l.followers;
        }
    }

    QList<Link> links(uint32_t ifIndex)
    {
        QList<Link> out;
        if (ifIndex != 0) {
            if (Link *l = link(int(ifIndex)))
                out.append(*l);
            return out;
        }
        for (const QNetworkInterface &iface : interfaces()) {
            if (Server::canServe(iface)) {
                if (Link *l = link(iface.index()))
                    out.append(*l);
            }
        }
        return out;
    }

    // The system's interfaces, asked for at most once a second: an operation on every
    // interface (a device's address resolve) starts for each of thousands of devices at once,
    // and each question is a netlink dump. An interface that came up meanwhile is used by the
    // operations started from the next second on, as a daemon learns of it a moment later.
    const QList<QNetworkInterface> &interfaces()
    {
        if (!m_interfacesRead.isValid() || m_interfacesRead.elapsed() >= InterfacesMaxAgeMs) {
            m_interfaces = QNetworkInterface::allInterfaces();
            m_interfacesRead.start();
        }
        return m_interfaces;
    }

    void start(Channel *key, Operation *op, uint32_t ifIndex)
    {
        op->setParent(this);
        m_operations.insert(key, op);
        m_bindFailed = false;
        const QList<Link> found = links(ifIndex);
        for (const Link &l : found)
            op->attach(l);
        // No socket on port 5353, or the interface asked for cannot carry multicast DNS:
        // one error reply. With no interface at all there is just nothing to report yet.
        if (found.isEmpty() && (ifIndex != 0 || m_bindFailed)) {
            Reply r;
            r.ifIndex = ifIndex;
            r.err = m_bindFailed ? kDNSServiceErr_ServiceNotRunning : kDNSServiceErr_BadInterfaceIndex;
            op->fail(std::move(r));
        }
    }

    void stop(Channel *key)
    {
        delete m_operations.take(key);
    }

    void reconfirm(uint32_t ifIndex, const QByteArray &name, quint16 type, const QByteArray &rdata)
    {
        for (const Link &l : links(ifIndex)) {
            QList<Record> records;
            l.querier->cache()->lookupRecords(name, type, records);
            for (const Record &r : records) {
                if (rdata.isEmpty() || nameKey(QByteArray(r.rdata())) == nameKey(rdata))
                    l.querier->reconfirm(r);
            }
        }
    }

private:
    Link *link(int index)
    {
        auto it = m_links.find(index);
        if (it != m_links.end())
            return &it.value();
        const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(index);
        if (!iface.isValid() || !Server::canServe(iface))
            return nullptr;
        auto *server = new Server(this);
        if (!server->isBound()) {
            delete server;
            m_bindFailed = true;
            return nullptr;
        }
        server->setInterface(iface);
        Link *l = &m_links.insert(index, Link{index, server, Querier::of(server), new Followers}).value();
        follow(*l, server);
        return l;
    }

    static constexpr qint64 InterfacesMaxAgeMs = 1000;
    QHash<int, Link> m_links;
    QHash<Channel *, Operation *> m_operations;
    bool m_bindFailed = false;
    QList<QNetworkInterface> m_interfaces;
    QElapsedTimer m_interfacesRead;
};

// The engine's thread. Qt delivers events only while an application object exists: in a
// program without one (a plain C caller), the engine thread makes its own and thereby becomes
// Qt's main thread, so it must be a thread Qt has not seen yet (std::thread); otherwise it is
// a QThread, which has its own event dispatcher. It stands where the DNS-SD daemon stands, so
// it lives as long as the process ("dnssd-engine"): stopped at exit, or with the application
// object it runs beside.
struct EngineHost {
    std::atomic<Engine *> engine{nullptr};
    std::atomic<bool> quitting{false};
    QAbstractEventDispatcher *dispatcher = nullptr;
    // Held by stopEngine while it wakes the loop: the thread, which may see quitting at once,
    // keeps its dispatcher until then.
    std::mutex waking;
    QThread *qthread = nullptr;
    std::thread thread;

    void loop()
    {
        std::unique_ptr<QCoreApplication> app;
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "dante_dnssd";
            static char *argv[] = {name, nullptr};
            app.reset(new QCoreApplication(argc, argv));
        }
        {
            Engine e;
            dispatcher = QAbstractEventDispatcher::instance();
            engine.store(&e);
            while (!quitting.load())
                dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
            std::lock_guard<std::mutex> woken(waking);
            engine.store(nullptr);
        }
    }
};

EngineHost *g_host = nullptr;

void stopEngine()
{
    if (!g_host || !g_host->engine.load())
        return;
    {
        std::lock_guard<std::mutex> lock(g_host->waking);
        g_host->quitting.store(true);
        g_host->dispatcher->wakeUp();
    }
    if (g_host->qthread)
        g_host->qthread->wait();
    else
        g_host->thread.join();
}

Engine *engine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_host = new EngineHost;
        if (QCoreApplication::instance()) {
            g_host->qthread = QThread::create([] { g_host->loop(); });
            g_host->qthread->setObjectName(QStringLiteral("dnssd-engine"));
            g_host->qthread->start();
        } else {
            g_host->thread = std::thread([] {
                pthread_setname_np(pthread_self(), "dnssd-engine");
                g_host->loop();
            });
        }
        while (!g_host->engine.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // A QThread ends before the application object it runs beside: Qt's own statics (its
        // timer ids among them) go at exit, possibly before a handler registered here runs.
        if (g_host->qthread)
            qAddPostRoutine(stopEngine);
        std::atexit(stopEngine);
    });
    return g_host->engine.load();
}

template <typename F>
void onEngine(F f)
{
    QMetaObject::invokeMethod(engine(), std::move(f), Qt::QueuedConnection);
}

bool validInterface(uint32_t ifIndex)
{
    char name[IF_NAMESIZE];
    return ifIndex == 0 || if_indextoname(ifIndex, name) != nullptr;
}

// "_type._proto." from "_type._proto" or "_type._proto."; empty when it is not two labels.
QByteArray normalType(const char *regtype)
{
    if (!regtype)
        return QByteArray();
    QList<QByteArray> labels;
    if (!splitName(QByteArray(regtype), labels) || labels.size() != 2)
        return QByteArray();
    return joinLabels(labels);
}

bool localDomain(const char *domain)
{
    return !domain || !*domain || nameKey(QByteArray(domain)) == "local.";
}

} // namespace

struct _DNSServiceRef_t {
    std::shared_ptr<Channel> channel;
    Kind kind;
    void *callback;
    void *context;
    bool inCallback = false;
    bool released = false;
};

namespace {

DNSServiceErrorType makeRef(DNSServiceRef *out, Kind kind, void *callback, void *context)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return kDNSServiceErr_NoMemory;
    auto *ref = new _DNSServiceRef_t;
    ref->channel = std::make_shared<Channel>();
    ref->channel->appFd = fds[0];
    ref->channel->engineFd = fds[1];
    ref->kind = kind;
    ref->callback = callback;
    ref->context = context;
    *out = ref;
    return kDNSServiceErr_NoError;
}

void freeRef(DNSServiceRef ref)
{
    ::close(ref->channel->appFd);
    delete ref;
}

} // namespace

extern "C" {

DNSServiceErrorType DNSServiceBrowse(DNSServiceRef *sdRef, DNSServiceFlags, uint32_t interfaceIndex,
                                     const char *regtype, const char *domain, DNSServiceBrowseReply callBack,
                                     void *context)
{
    const QByteArray type = normalType(regtype);
    if (!sdRef || !callBack || type.isEmpty() || !localDomain(domain))
        return kDNSServiceErr_BadParam;
    if (!validInterface(interfaceIndex))
        return kDNSServiceErr_BadInterfaceIndex;
    const DNSServiceErrorType err = makeRef(sdRef, BrowseKind, reinterpret_cast<void *>(callBack), context);
    if (err)
        return err;
    auto channel = (*sdRef)->channel;
    onEngine([channel, type, interfaceIndex] {
        engine()->start(channel.get(), new BrowseOperation(channel, type), interfaceIndex);
    });
    return kDNSServiceErr_NoError;
}

DNSServiceErrorType DNSServiceResolve(DNSServiceRef *sdRef, DNSServiceFlags, uint32_t interfaceIndex,
                                      const char *name, const char *regtype, const char *domain,
                                      DNSServiceResolveReply callBack, void *context)
{
    char full[kDNSServiceMaxDomainName];
    if (!sdRef || !callBack || !name || !*name || normalType(regtype).isEmpty() || !localDomain(domain)
        || DNSServiceConstructFullName(full, name, regtype, "local.") != 0)
        return kDNSServiceErr_BadParam;
    if (!validInterface(interfaceIndex))
        return kDNSServiceErr_BadInterfaceIndex;
    const DNSServiceErrorType err = makeRef(sdRef, ResolveKind, reinterpret_cast<void *>(callBack), context);
    if (err)
        return err;
    auto channel = (*sdRef)->channel;
    const QByteArray fullName(full);
    onEngine([channel, fullName, interfaceIndex] {
        engine()->start(channel.get(), new ResolveOperation(channel, fullName), interfaceIndex);
    });
    return kDNSServiceErr_NoError;
}

DNSServiceErrorType DNSServiceQueryRecord(DNSServiceRef *sdRef, DNSServiceFlags, uint32_t interfaceIndex,
                                          const char *fullname, uint16_t rrtype, uint16_t rrclass,
                                          DNSServiceQueryRecordReply callBack, void *context)
{
    QList<QByteArray> labels;
    if (!sdRef || !callBack || !fullname || !splitName(QByteArray(fullname), labels) || labels.isEmpty()
        || rrclass != kDNSServiceClass_IN)
        return kDNSServiceErr_BadParam;
    if (!validInterface(interfaceIndex))
        return kDNSServiceErr_BadInterfaceIndex;
    const DNSServiceErrorType err = makeRef(sdRef, QueryKind, reinterpret_cast<void *>(callBack), context);
    if (err)
        return err;
    auto channel = (*sdRef)->channel;
    const QByteArray name = joinLabels(labels);
    onEngine([channel, name, rrtype, rrclass, interfaceIndex] {
        engine()->start(channel.get(), new QueryOperation(channel, name, rrtype, rrclass), interfaceIndex);
    });
    return kDNSServiceErr_NoError;
}

DNSServiceErrorType DNSServiceReconfirmRecord(DNSServiceFlags, uint32_t interfaceIndex, const char *fullname,
                                              uint16_t rrtype, uint16_t rrclass, uint16_t rdlen, const void *rdata)
{
    QList<QByteArray> labels;
    if (!fullname || !splitName(QByteArray(fullname), labels) || labels.isEmpty() || rrclass != kDNSServiceClass_IN
        || (rdlen && !rdata))
        return kDNSServiceErr_BadParam;
    if (!validInterface(interfaceIndex))
        return kDNSServiceErr_BadInterfaceIndex;
    const QByteArray name = joinLabels(labels);
    const QByteArray data = rdlen ? QByteArray(static_cast<const char *>(rdata), rdlen) : QByteArray();
    onEngine([interfaceIndex, name, rrtype, data] { engine()->reconfirm(interfaceIndex, name, rrtype, data); });
    return kDNSServiceErr_NoError;
}

int DNSServiceConstructFullName(char *fullName, const char *service, const char *regtype, const char *domain)
{
    if (!fullName || !regtype || !domain)
        return -1;
    QByteArray out;
    if (service)
        out = escapeLabel(QByteArray(service)) + '.';
    out += withDot(QByteArray(regtype));
    out += withDot(QByteArray(domain));
    if (out.size() >= kDNSServiceMaxDomainName) {
        fullName[0] = '\0';
        return -1;
    }
    memcpy(fullName, out.constData(), size_t(out.size()) + 1);
    return 0;
}

int DNSServiceRefSockFD(DNSServiceRef sdRef)
{
    return sdRef ? sdRef->channel->appFd : -1;
}

DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef sdRef)
{
    if (!sdRef || sdRef->released || sdRef->inCallback)
        return kDNSServiceErr_BadReference;
    Channel &ch = *sdRef->channel;
    char byte;
    ssize_t n;
    do {
        n = ::recv(ch.appFd, &byte, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return kDNSServiceErr_ServiceNotRunning;
    std::deque<Reply> replies;
    {
        std::lock_guard<std::mutex> lock(ch.mutex);
        replies.swap(ch.queue);
    }
    if (n < 0 && replies.empty())
        return errno == EAGAIN || errno == EWOULDBLOCK ? kDNSServiceErr_NoError : kDNSServiceErr_Unknown;
    sdRef->inCallback = true;
    for (size_t i = 0; i < replies.size() && !sdRef->released; ++i) {
        const Reply &r = replies[i];
        const DNSServiceFlags flags = r.flags | (i + 1 < replies.size() ? kDNSServiceFlagsMoreComing : 0);
        switch (sdRef->kind) {
        case BrowseKind:
            reinterpret_cast<DNSServiceBrowseReply>(sdRef->callback)(sdRef, flags, r.ifIndex, r.err, r.a.c_str(),
                                                                     r.b.c_str(), r.c.c_str(), sdRef->context);
            break;
        case ResolveKind:
            reinterpret_cast<DNSServiceResolveReply>(sdRef->callback)(
                sdRef, flags, r.ifIndex, r.err, r.a.c_str(), r.b.c_str(), r.port, uint16_t(r.data.size()),
                reinterpret_cast<const unsigned char *>(r.data.data()), sdRef->context);
            break;
        case QueryKind:
            reinterpret_cast<DNSServiceQueryRecordReply>(sdRef->callback)(
                sdRef, flags, r.ifIndex, r.err, r.a.c_str(), r.rrtype, r.rrclass, uint16_t(r.data.size()),
                r.data.data(), r.ttl, sdRef->context);
            break;
        }
    }
    sdRef->inCallback = false;
    if (sdRef->released)
        freeRef(sdRef);
    return kDNSServiceErr_NoError;
}

void DNSServiceRefDeallocate(DNSServiceRef sdRef)
{
    if (!sdRef || sdRef->released)
        return;
    sdRef->released = true;
    auto channel = sdRef->channel;
    onEngine([channel] { engine()->stop(channel.get()); });
    if (!sdRef->inCallback)
        freeRef(sdRef);
}

static const unsigned char *findTxtEntry(uint16_t txtLen, const void *txtRecord, const char *key, uint8_t *entryLen)
{
    if (!txtRecord || !key)
        return nullptr;
    const size_t keyLen = strlen(key);
    const unsigned char *p = static_cast<const unsigned char *>(txtRecord);
    size_t pos = 0;
    while (pos < txtLen) {
        const uint8_t len = p[pos];
        if (pos + 1 + len > txtLen)
            return nullptr;
        const unsigned char *entry = p + pos + 1;
        const void *eq = memchr(entry, '=', len);
        const size_t klen = eq ? size_t(static_cast<const unsigned char *>(eq) - entry) : len;
        if (klen == keyLen && keyLen > 0 && strncasecmp(reinterpret_cast<const char *>(entry), key, keyLen) == 0) {
            *entryLen = len;
            return entry;
        }
        pos += 1 + len;
    }
    return nullptr;
}

const void *TXTRecordGetValuePtr(uint16_t txtLen, const void *txtRecord, const char *key, uint8_t *valueLen)
{
    uint8_t len = 0;
    const unsigned char *entry = findTxtEntry(txtLen, txtRecord, key, &len);
    if (!entry)
        return nullptr;
    const size_t keyLen = strlen(key);
    if (len <= keyLen || entry[keyLen] != '=')
        return nullptr;
    if (valueLen)
        *valueLen = uint8_t(len - keyLen - 1);
    return entry + keyLen + 1;
}

int TXTRecordContainsKey(uint16_t txtLen, const void *txtRecord, const char *key)
{
    uint8_t len = 0;
    return findTxtEntry(txtLen, txtRecord, key, &len) ? 1 : 0;
}

} // extern "C"
