#include "TreeDump.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QTreeView>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Time the GUI thread's event loop spent in poll(), waiting for events or timers: taken from
// the loop's main context when it is GLib's (the only time the thread may be idle).
using PollFunc = int (*)(void *fds, unsigned count, int timeout);
using ContextFunc = void *(*)();
using GetPollFunc = PollFunc (*)(void *context);
using SetPollFunc = void (*)(void *context, PollFunc func);

PollFunc originalPoll = nullptr;
qint64 polledNs = 0;

qint64 monotonicNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int timedPoll(void *fds, unsigned count, int timeout)
{
    const qint64 start = monotonicNs();
    const int result = originalPoll(fds, count, timeout);
    polledNs += monotonicNs() - start;
    return result;
}

void hookPoll()
{
    if (originalPoll)
        return;
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return;
    auto mainContext = reinterpret_cast<ContextFunc>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    auto get = reinterpret_cast<GetPollFunc>(dlsym(RTLD_DEFAULT, "g_main_context_get_poll_func"));
    auto set = reinterpret_cast<SetPollFunc>(dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func"));
    if (!mainContext || !get || !set)
        return;
    void *context = mainContext();
    originalPoll = get(context);
    if (originalPoll)
        set(context, timedPoll);
}

} // namespace

TreeDump::TreeDump(QWidget *window, const QString &path)
    : QObject(window), m_window(window), m_path(path)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &TreeDump::tick);
    hookPoll();
    m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    m_clock.start();
    m_timer.start();
}

TreeDump::~TreeDump()
{
    if (m_schedstat >= 0)
        ::close(m_schedstat);
}

// The thread's time outside poll() plus its time runnable but waiting for a CPU, in ns: what
// of a late tick the program itself took (running, blocked on a lock or file, or behind its
// own threads). Without the poll hook all of the time counts.
qint64 TreeDump::threadBusyNs(qint64 now) const
{
    long long run = 0, wait = 0;
    char text[96];
    // A read from the start gets the figures afresh.
    const ssize_t size = m_schedstat >= 0 ? ::pread(m_schedstat, text, sizeof text - 1, 0) : -1;
    if (size > 0) {
        text[size] = '\0';
        if (std::sscanf(text, "%lld %lld", &run, &wait) != 2)
            wait = 0;
    }
    return now - polledNs + wait;
}

void TreeDump::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 busy = threadBusyNs(now);
    const qint64 late = now - m_last - 10000000LL;
    if (m_last > 0 && late > m_worst) {
        m_worst = late;
        m_worstAt = QDateTime::currentMSecsSinceEpoch();
    }
    const qint64 own = qMin(late, busy - m_lastBusy);
    if (m_last > 0 && own > m_worstOwn) {
        m_worstOwn = own;
        m_worstOwnAt = QDateTime::currentMSecsSinceEpoch();
    }
    m_last = now;
    m_lastBusy = busy;
    // The request file is looked for every 250 ms.
    if (++m_ticks % 25 == 0 && QFile::exists(m_path + ".req")) {
        QFile::remove(m_path + ".req");
        write();
        // the dump itself is not a stall of the program
        m_last = m_clock.nsecsElapsed();
        m_lastBusy = threadBusyNs(m_last);
    }
}

void TreeDump::write()
{
    // Written whole and renamed into place, without a flush to disk: the reader polls for
    // the name, and a sync would hold the event loop for a disk's time.
    QFile out(m_path + ".tmp");
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray text = "stall\t" + QByteArray::number(double(m_worst) / 1e6, 'f', 1) + '\t'
        + QByteArray::number(m_worstAt) + '\t'
        + QByteArray::number(double(m_worstOwn) / 1e6, 'f', 1) + '\t'
        + QByteArray::number(m_worstOwnAt) + "\n";
    m_worst = 0;
    m_worstOwn = 0;
    static const char *const trees[] = { "treeView", "aesdevs_treeView", "vctrl_treeView",
        "aesstreams_treeView" };
    for (const char *tree : trees) {
        auto *view = m_window->findChild<QTreeView *>(tree);
        const QAbstractItemModel *model = view ? view->model() : nullptr;
        for (int row = 0; model && row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const bool absent = model->data(index, Qt::FontRole).value<QFont>().strikeOut();
            text += QByteArray(tree) + '\t' + (absent ? "0\t" : "1\t")
                + model->data(index, Qt::DisplayRole).toString().toUtf8() + '\n';
        }
    }
    const bool written = out.write(text) == text.size();
    out.close();
    if (!written) {
        out.remove();
        return;
    }
    // rename() replaces an old dump in one step
    std::rename(QFile::encodeName(m_path + ".tmp").constData(),
        QFile::encodeName(m_path).constData());
}
