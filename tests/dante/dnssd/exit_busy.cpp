// Ends the process while the DNS-SD engine is busy with a flood of answers on INTERFACE, as a
// program on a busy network does at exit. The engine is stopped at exit, woken from this
// thread while its own thread may already be ending: nothing of that thread may be touched
// once it can be gone (seen by ThreadSanitizer and AddressSanitizer, or as a crash).
//
//   dnssd_exit_busy INTERFACE qt|plain
//
// "qt": the process has an application object (the engine runs on a QThread); "plain": it has
// none (the engine thread makes its own). Exits 0 once the engine has handled some answers
// and, with an application object, its thread has ended with that object.
#include "dante_dnssd.h"
#include "qmdnsengine/dns.h"
#include "qmdnsengine/record.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> browsed{0};

// Open when the process ends, on purpose: held here, not on main's stack, so the leak check at
// exit finds it (and what the engine queued for it) still referenced.
DNSServiceRef openRef = nullptr;

void onBrowse(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char *, const char *,
              const char *, void *)
{
    ++browsed;
}

// Answers naming one of many instances each, made beforehand into plain memory that nothing
// frees at exit: the sending thread touches nothing but its socket and these while the
// process ends.
constexpr int Answers = 4096;
char answer[Answers][128];
size_t answerSize[Answers];

void makeAnswers()
{
    for (int i = 0; i < Answers; ++i) {
        QMdnsEngine::Record ptr;
        ptr.setName("_netaudio-arc._udp.local.");
        ptr.setType(QMdnsEngine::PTR);
        ptr.setTtl(120);
        ptr.setTarget("Busy-" + QByteArray::number(i) + "._netaudio-arc._udp.local.");
        QMdnsEngine::PacketWriter w(true);
        w.addRecord(ptr);
        const QByteArray packet = w.packet();
        answerSize[i] = qMin(size_t(packet.size()), sizeof answer[i]);
        memcpy(answer[i], packet.constData(), answerSize[i]);
    }
}

// Multicast on the interface and looped back to the engine, until the process ends.
int floodSocket(unsigned ifindex)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ip_mreqn m{};
    m.imr_ifindex = int(ifindex);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(5353);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0
        || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) != 0
        || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        perror("flood socket");
        ::close(fd);
        return -1;
    }
    return fd;
}

void flood(int fd)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5353);
    to.sin_addr.s_addr = htonl(0xe00000fbu);
    for (int i = 0;; i = (i + 1) % Answers)
        ::sendto(fd, answer[i], answerSize[i], 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

bool engineThreadRuns()
{
    DIR *tasks = opendir("/proc/self/task");
    bool found = false;
    while (dirent *t = tasks ? readdir(tasks) : nullptr) {
        char path[64], name[32] = {};
        snprintf(path, sizeof path, "/proc/self/task/%s/comm", t->d_name);
        if (FILE *f = fopen(path, "r")) {
            found = found || (fgets(name, sizeof name, f) && strncmp(name, "dnssd-engine", 12) == 0);
            fclose(f);
        }
    }
    if (tasks)
        closedir(tasks);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (strcmp(argv[2], "qt") != 0 && strcmp(argv[2], "plain") != 0)) {
        fprintf(stderr, "usage: dnssd_exit_busy INTERFACE qt|plain\n");
        return 2;
    }
    const unsigned ifindex = if_nametoindex(argv[1]);
    if (ifindex == 0) {
        fprintf(stderr, "no interface %s\n", argv[1]);
        return 2;
    }
    std::unique_ptr<QCoreApplication> app;
    if (strcmp(argv[2], "qt") == 0)
        app.reset(new QCoreApplication(argc, argv));
    DNSServiceRef &ref = openRef;
    if (DNSServiceBrowse(&ref, 0, ifindex, "_netaudio-arc._udp", "local", onBrowse, nullptr) != kDNSServiceErr_NoError)
        return 1;
    makeAnswers();
    const int fd = floodSocket(ifindex);
    if (fd < 0)
        return 1;
    std::thread(flood, fd).detach();
    // the engine is at work once its answers come
    while (browsed.load() < 100) {
        pollfd p{DNSServiceRefSockFD(ref), POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) {
            fprintf(stderr, "the engine answered nothing\n");
            return 1;
        }
        DNSServiceProcessResult(ref);
    }
    // The reference stays open and the flood goes on: the engine is still busy when the
    // process ends and stops it. With an application object, it stops with that object: Qt's
    // statics may go at exit before the engine's own stop there.
    app.reset();
    // QThread::wait() returns before the thread itself has quite gone: give it a second.
    for (int i = 0; i < 100 && strcmp(argv[2], "qt") == 0 && engineThreadRuns(); ++i)
        usleep(10000);
    if (strcmp(argv[2], "qt") == 0 && engineThreadRuns()) {
        fprintf(stderr, "the engine thread outlived the application object\n");
        return 1;
    }
    return 0;
}
