// The whole program (main window, hubs, workers, real plug-ins folder) measured on one
// interface, default tvh0 of the private test network (BENCH_IF overrides). Prints figures.
//   bench_road startup                         exec (BENCH_T0_NS) to window shown, peak memory
//   bench_road discovery AES CTRL DANTE GO_FILE [TIMEOUT_S]  (GO_FILE already there: the devices
//                                               were announced first; timed from the window's start)
//   bench_road roundtrip DEVICE ADDRESS [N]     control command via the hub vs raw UDP echo
//   bench_road plugin DEVICE ADDRESS [N]        Dante device's plug-in request engine vs raw echo
//   bench_road idle [SECONDS]                  CPU of the process with no traffic
//   bench_road rows DANTE [TIMEOUT_S]           Dante devices already on the network: listed, ready
#include <AES67Module.h>
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DanteReplyGrammar.h>
#include <DevDisco.h>
#include <MainWindow.h>
#include <PluginManager.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>
#include <VCTRLModule.h>
#include <TavroMdnsClient.h>
#include <TavroMdnsModule.h>
#include <VCompromisedModule.h>
#include <taDevice.h>

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QUdpSocket>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <map>
#include <unordered_map>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Wall-clock nanoseconds since the epoch. Used for times that are compared with those of other
// processes: BENCH_T0_NS, the go file and the publishers' files.
qint64 realtimeNs()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Nanoseconds on a clock that is not moved when the system time is set. The event records and the
// stall windows both use it, so they can be laid over one another.
qint64 monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// CPU time of the whole process, its threads added together, so over a span it can exceed the time
// that went by.
double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Returns the rest of the first line that starts with key, trimmed, unit included. The key must
// carry its colon. Matching at the line's start keeps "voluntary_ctxt_switches:" from finding the
// "nonvoluntary" line. An unreadable file or a missing key gives an empty string, which the
// callers' number conversion turns into 0.
QString procStatusField(const QString &path, const char *key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(int(qstrlen(key)))).trimmed();
    return {};
}

// Running total of one interface counter from sysfs. It counts from before this program, so
// callers subtract an earlier reading. An unknown interface reads as 0.
quint64 ifCounter(const QString &ifName, const char *name)
{
    QFile f(QString("/sys/class/net/%1/statistics/%2").arg(ifName, name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toULongLong() : 0;
}

// One field of the "Udp:" lines of /proc/net/snmp (this network namespace).
quint64 udpCounter(const char *field)
{
    QFile f("/proc/net/snmp");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QList<QByteArray> names;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The space after the colon keeps the "UdpLite:" lines out.
        if (!line.startsWith("Udp: "))
            continue;
        const QList<QByteArray> cols = line.simplified().split(' ');
        // The first matching line holds the column names and the second the values in the same
        // order. With "Udp: InDatagrams NoPorts" above "Udp: 90 2", NoPorts is column 2 and gives
        // 2.
        if (names.isEmpty()) {
            names = cols;
            continue;
        }
        const int i = names.indexOf(field);
        // Column 0 is the "Udp:" label itself and indexOf gives -1 for an unknown name, so both
        // cases fall to 0.
        return i > 0 && i < cols.size() ? cols.at(i).toULongLong() : 0;
    }
    return 0;
}

// Sockets of this process with dropped datagrams, "fd/port:drops" from /proc/net/udp (lower fds
// were opened earlier: the Dante side starts before the mDNS hub).
QString socketDrops()
{
    // Socket inode to file descriptor number. /proc/net/udp lists the sockets of the network
    // namespace, and the inode is what ties a line there to this process.
    QHash<QByteArray, QString> inodes;
    for (const QFileInfo &fd :
        QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        // A link that ends in "socket:[4711]" is stored under 4711. The test is contains, not
        // equality, because Qt may put the folder's path before the link's text.
        if (target.contains("socket:["))
            inodes.insert(target.section('[', 1).section(']', 0, 0).toLatin1(), fd.fileName());
    }
    QFile f("/proc/net/udp");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        // After splitting, column 9 is the inode and column 12 the drop count. The heading line
        // falls out here too, since its tenth word is no inode of ours.
        if (cols.size() < 13 || !inodes.contains(cols.at(9)) || cols.at(12) == "0")
            continue;
        bool ok = false;
        // The local address is hexadecimal "address:port", so a port written C156 becomes 49494.
        const int port = QString::fromLatin1(cols.at(1)).section(':', 1).toInt(&ok, 16);
        out << QString("%1/%2:%3")
                   .arg(inodes.value(cols.at(9)))
                   .arg(port)
                   .arg(QString::fromLatin1(cols.at(12)));
    }
    return out.join(' ');
}

// What the devices' responders sent between two wall-clock times, from the running totals
// each publisher writes about once a second to FILE.sent (tavro_sim.mdns_tally: "REALTIME_NS
// ANSWERS DANTE DATAGRAMS BYTES UNICAST PTR SRV TXT A"): each publisher's rate between its first
// line at or after fromNs and its last at or before toNs, summed over the publishers.
struct SentRates {
    // The order is that of the columns after the time stamp in a publisher's line, so column c of
    // the enum is field 1 + c. Columns counts them and must stay last.
    enum Column { Answers, Dante, Datagrams, Bytes, Unicast, Ptr, Srv, Txt, A, Columns };
    double perSecond[Columns] = {};
    double seconds = 0; // the longest window a publisher gave
    int publishers = 0; // those with two lines inside the window
};

// Reads the totals files in dir and adds up the publishers' rates. The totals are running sums, so
// the first and last line inside the window are enough; a publisher's lines outside it are
// ignored. Files that cannot be opened are passed over.
SentRates sentRates(const QDir &dir, qint64 fromNs, qint64 toNs)
{
    SentRates rates;
    for (const QString &name : dir.entryList({ "published.*.sent" }, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> first, last;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            // A line needs the time stamp and nine totals; a shorter one, such as a line still
            // being written, is skipped.
            if (cols.size() < 1 + SentRates::Columns)
                continue;
            const qint64 at = cols.at(0).toLongLong();
            if (at >= fromNs && at <= toNs) {
                if (first.isEmpty())
                    first = cols;
                last = cols;
            }
        }
        if (first.isEmpty())
            continue;
        // With one line in the window first and last are the same and the span is 0, so that
        // publisher is left out and no division by zero happens.
        const double s = double(last.at(0).toLongLong() - first.at(0).toLongLong()) / 1e9;
        if (s <= 0)
            continue;
        // Totals of 1000 at 10 s and 1300 at 16 s add 50 per second. Each publisher is divided by
        // its own span before summing, as their lines do not fall at the same moments.
        for (int c = 0; c < SentRates::Columns; ++c)
            rates.perSecond[c]
                += double(last.at(1 + c).toLongLong() - first.at(1 + c).toLongLong()) / s;
        rates.seconds = std::max(rates.seconds, s);
        ++rates.publishers;
    }
    return rates;
}

// Waits in a nested event loop, so timers, queued signals and painting go on meanwhile. A plain
// sleep on the GUI thread would hold up the program being measured.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Nearest-rank value without interpolation; it takes a copy because it sorts. For 1000 values and
// p = 0.99 the index is 0.99 * 999 + 0.5, cut to 989. An empty list gives 0, which callers
// dividing by a figure have to test for.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Worst lateness of a 10 ms timer on the GUI thread.
// Times every event the GUI thread delivers at the top level and keeps the longest, with what
// received it, so that a stall can be traced to its source.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    // One of the longest top-level events: its length, its start in seconds after startTiming, and
    // a text with the event type, the receiver and the receiver's parents.
    struct Slow
    {
        double ms = 0;
        double atS = 0;
        QString what;
    };
    // Starting m_clock is what switches the timing on: until then notify passes events straight
    // through. The ring of recent events is not emptied, as eventsBetween picks from it by time.
    void startTiming()
    {
        m_slow.clear();
        m_paints.clear();
        m_paintNs = 0;
        m_clock.start();
    }
    QVector<Slow> slowest() const { return m_slow; }
    // Paint events since startTiming, by widget class, and the time the window's paints took.
    QMap<QString, int> paints() const { return m_paints; }
    double paintMs() const { return double(m_paintNs) / 1e6; }
    // Sees the events Qt delivers through the application object and measures them around the base
    // class call. Top-level events are timed in full; an event sent from within another is already
    // part of the outer one's time and is, apart from repaints, just passed on.
    bool notify(QObject *receiver, QEvent *event) override
    {
        // notify runs on the thread that delivers the event, and the members here have no lock.
        // Events of the worker threads therefore go straight to the base class.
        if (!m_clock.isValid() || QThread::currentThread() != QCoreApplication::instance()->thread())
            return QApplication::notify(receiver, event);
        // Counted before the depth test, because widgets get their paint events from within an
        // UpdateRequest and would otherwise be missed.
        if (event->type() == QEvent::Paint)
            ++m_paints[QLatin1String(receiver->metaObject()->className())];
        if (m_depth > 0) {
            // A window painted from within another event (a paced frame's timer) counts too.
            const bool painting = event->type() == QEvent::UpdateRequest && !m_inPaint;
            if (!painting)
                return QApplication::notify(receiver, event);
            // Marks the repaint in progress, so a further UpdateRequest sent from inside it does
            // not add its time a second time.
            m_inPaint = true;
            const qint64 startNs = monotonicNs();
            const bool result = QApplication::notify(receiver, event);
            m_paintNs += monotonicNs() - startNs;
            m_inPaint = false;
            return result;
        }
        ++m_depth;
        const qint64 t0 = m_clock.nsecsElapsed();
        const int type = event->type();
        // The event may delete its receiver.
        const char *className = receiver->metaObject()->className();
        // Turns null if the event destroys the receiver, which the walk up the parents below has
        // to know. The parent's class and name are read before delivery for the same reason.
        const QPointer<QObject> alive(receiver);
        const QObject *parent = receiver->parent();
        const char *parentClass = parent ? parent->metaObject()->className() : nullptr;
        const QString parentName = parent ? parent->objectName() : QString();
        const qint64 startNs = monotonicNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 endNs = monotonicNs();
        const double ms = double(endNs - startNs) / 1e6;
        --m_depth;
        // Written as a ring: m_recentNext goes on growing and the remainder picks the slot, so
        // event number 8193 overwrites the first. Entries are added when an event ends, which puts
        // them in order of their end times.
        m_recent[m_recentNext % m_recent.size()] = { startNs, endNs, type, className,
            parentClass, parentName };
        ++m_recentNext;
        if (type == QEvent::UpdateRequest || type == QEvent::Paint)
            m_paintNs += endNs - startNs;
        // Keeps the eight longest events of 10 ms and more. With eight held and the shortest at 12
        // ms, an event of 11 ms is ignored and one of 15 ms pushes the shortest out.
        if (ms >= 10 && (m_slow.size() < 8 || ms > m_slow.last().ms)) {
            QString what = QString("event %1 to %2").arg(type).arg(QLatin1String(className));
            // Builds a chain such as receiver < parent < grandparent, with object names where set.
            // If the receiver is gone the loop does not run, and the text holds just the type and
            // the class read earlier.
            for (const QObject *o = alive.data(); o; o = o->parent()) {
                if (o != receiver)
                    what += QString(" < %1").arg(QLatin1String(o->metaObject()->className()));
                if (!o->objectName().isEmpty())
                    what += QString(" \"%1\"").arg(o->objectName());
            }
            Slow slow { ms, double(t0) / 1e9, what };
            m_slow.append(slow);
            // Longest first, so that last() is the one to beat and the one to remove.
            std::sort(m_slow.begin(), m_slow.end(),
                [](const Slow &a, const Slow &b) { return a.ms > b.ms; });
            if (m_slow.size() > 8)
                m_slow.removeLast();
        }
        return result;
    }

    // What the GUI thread delivered between two CLOCK_MONOTONIC times (a stall's window): the
    // time inside events against the window, and the kinds of event by the time they took.
    QString eventsBetween(qint64 fromNs, qint64 toNs) const
    {
        // Sums for one text of event type, receiver class and parent: how often it ran, its time
        // inside the window and its longest single run.
        struct Kind
        {
            int count = 0;
            qint64 ns = 0;
            qint64 longestNs = 0;
        };
        std::map<QString, Kind> kinds;
        qint64 inside = 0;
        int events = 0;
        // Until the ring has filled up, the slots beyond m_recentNext hold no event.
        const size_t n = std::min(m_recentNext, m_recent.size());
        for (size_t k = 0; k < n; ++k) {
            // Goes back from the newest entry. End times fall on the way, so the first event that
            // ended before the window ends the search.
            const Recent &e = m_recent[(m_recentNext - 1 - k) % m_recent.size()];
            if (e.endNs < fromNs)
                break;
            // The part of the event inside the window. For a window from 100 to 200, an event from
            // 80 to 130 counts 30.
            const qint64 ns = std::min(e.endNs, toNs) - std::max(e.startNs, fromNs);
            if (e.startNs > toNs || ns <= 0)
                continue;
            QString what = QString("event %1 to %2").arg(e.type).arg(QLatin1String(e.className));
            if (e.parentClass)
                what += QString(" < %1").arg(QLatin1String(e.parentClass));
            if (!e.parentName.isEmpty())
                what += QString(" \"%1\"").arg(e.parentName);
            Kind &kind = kinds[what];
            ++kind.count;
            kind.ns += ns;
            // Takes the event's full length, not the clipped part, so the longest figure can
            // exceed the time counted inside the window.
            kind.longestNs = std::max(kind.longestNs, e.endNs - e.startNs);
            inside += ns;
            ++events;
        }
        // The map is ordered by text; the copy is sorted by time so that the six most costly kinds
        // can be named.
        std::vector<std::pair<QString, Kind>> byTime(kinds.begin(), kinds.end());
        std::sort(byTime.begin(), byTime.end(),
            [](const auto &a, const auto &b) { return a.second.ns > b.second.ns; });
        QStringList top;
        for (size_t k = 0; k < byTime.size() && k < 6; ++k)
            top << QString("%1 x%2 %3 ms (longest %4 ms)")
                       .arg(byTime[k].first)
                       .arg(byTime[k].second.count)
                       .arg(double(byTime[k].second.ns) / 1e6, 0, 'f', 1)
                       .arg(double(byTime[k].second.longestNs) / 1e6, 0, 'f', 1);
        return QString("%1 ms of %2 ms in %3 events: %4")
            .arg(double(inside) / 1e6, 0, 'f', 1)
            .arg(double(toNs - fromNs) / 1e6, 0, 'f', 1)
            .arg(events)
            .arg(top.join("; "));
    }

private:
    // One delivered top-level event. The class names are pointers into the meta-objects, which
    // saves a copy per event; the parent's object name is a string of its own, since the parent
    // may be gone when it is read.
    struct Recent
    {
        qint64 startNs = 0;
        qint64 endNs = 0;
        int type = 0;
        const char *className = nullptr;
        const char *parentClass = nullptr;
        QString parentName;
    };
    // A fixed number of slots, so recording does not allocate new ones during a run. A window is
    // described completely while fewer than 8192 top-level events have ended since it began. The
    // size must not be 0, as slots are found by remainder.
    std::vector<Recent> m_recent = std::vector<Recent>(8192);
    size_t m_recentNext = 0;
    QElapsedTimer m_clock;
    // Above 0 while a top-level event is being delivered on the GUI thread.
    int m_depth = 0;
    bool m_inPaint = false;
    QVector<Slow> m_slow;
    QMap<QString, int> m_paints;
    qint64 m_paintNs = 0;
};

// Measures how long the GUI thread leaves its event loop unattended. A 10 ms timer lives on that
// thread, and whatever keeps the thread busy delays the tick. For the largest delay it also keeps
// what TimedApplication recorded and how much the thread really ran in that gap.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        // Shows up in the slow-event texts, so the meter's own work can be told from the
        // program's.
        m_timer.setObjectName(QStringLiteral("benchStallMeter"));
        // A coarse timer, Qt's default, may shift its ticks by a share of the interval, which
        // would read as lateness.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 nowAbs = monotonicNs();
            const Ran ran = Ran::now();
            // Two ticks 85 ms apart make a lateness of 75 ms. A new largest value also replaces
            // the place and the description, so the three belong to the same gap.
            if (now - m_last - 10000000LL > m_worst) {
                m_worst = now - m_last - 10000000LL;
                m_worstAt = m_last;
                if (auto *timed = dynamic_cast<TimedApplication *>(QCoreApplication::instance()))
                    m_worstWindow = timed->eventsBetween(m_lastAbs, nowAbs);
                // A thread that was not on a CPU for much of the window did not stall itself.
                m_worstWindow += QString("; the GUI thread ran %1 ms of it, %2 times switched "
                                         "out while runnable, %3 times waiting, %4 page "
                                         "faults read from disk")
                                     .arg(double(ran.cpuNs - m_lastRan.cpuNs) / 1e6, 0, 'f', 1)
                                     .arg(ran.involuntary - m_lastRan.involuntary)
                                     .arg(ran.voluntary - m_lastRan.voluntary)
                                     .arg(ran.majorFaults - m_lastRan.majorFaults);
            }
            // Moved on at every tick, not just for a new worst, so a gap is measured from the tick
            // right before it.
            m_last = now;
            m_lastAbs = nowAbs;
            m_lastRan = ran;
        });
    }
    // May be called again: it clears the worst gap and its description and restarts the clock, so
    // the next phase gets figures of its own. Results of the phase before have to be read first.
    void start()
    {
        m_worst = 0;
        m_worstAt = 0;
        m_worstWindow.clear();
        m_clock.start();
        m_last = 0;
        m_lastAbs = monotonicNs();
        m_lastRan = Ran::now();
        m_timer.start();
    }
    double worstMs() const { return double(m_worst) / 1e6; }
    // The tick before the worst gap, so this is where the stall began, in seconds after start().
    double worstAtS() const { return double(m_worstAt) / 1e9; }
    // What the GUI thread did between the two ticks of the worst stall.
    QString worstWindow() const { return m_worstWindow; }
    // Where the meter's clock started on CLOCK_MONOTONIC (the clock `perf record -k
    // CLOCK_MONOTONIC` stamps samples with), so that a stall can be found in a profile.
    double startedAtS() const { return double(m_clock.msecsSinceReference()) / 1e3; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_worstAt = 0;
    // The GUI thread's own CPU time and context switches.
    struct Ran
    {
        qint64 cpuNs = 0;
        long involuntary = 0;
        long voluntary = 0;
        long majorFaults = 0;
        // Reads the figures of the calling thread. The meter calls it from start() and from its
        // timer's handler; called on another thread it would describe that one instead. The values
        // are running totals, so two readings are subtracted.
        static Ran now()
        {
            Ran r;
            timespec ts {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            r.cpuNs = qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
            rusage usage {};
            getrusage(RUSAGE_THREAD, &usage);
            r.involuntary = usage.ru_nivcsw;
            r.voluntary = usage.ru_nvcsw;
            r.majorFaults = usage.ru_majflt;
            return r;
        }
    };
    qint64 m_lastAbs = 0;
    Ran m_lastRan;
    QString m_worstWindow;
};

// Per-thread CPU ticks and voluntary context switches, to tell which worker spins.
struct ThreadSample
{
    QString name;
    // User and system time together, in clock ticks; sysconf(_SC_CLK_TCK) gives the ticks per
    // second.
    quint64 ticks = 0;
    // Voluntary and involuntary switches added together.
    quint64 switches = 0;
};

// Takes one reading of each thread listed, keyed by thread id because several threads may share a
// name. A thread that ends between the listing and the opening of its file is left out. Two
// readings are compared by printThreads.
std::map<QString, ThreadSample> sampleThreads()
{
    std::map<QString, ThreadSample> out;
    for (const QString &tid :
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + tid + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The name stands in brackets and may itself hold spaces or brackets, so the last closing
        // one is searched and the rest is split after it.
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        ThreadSample s;
        s.name = QString::fromLatin1(stat.mid(open + 1, close - open - 1));
        // The split starts at the third field of the stat line, the state. User time is field 14
        // and system time field 15, hence indexes 11 and 12.
        if (rest.size() > 12)
            s.ticks = rest.at(11).toULongLong() + rest.at(12).toULongLong();
        const QString base = "/proc/self/task/" + tid + "/status";
        s.switches = procStatusField(base, "voluntary_ctxt_switches:").toULongLong()
            + procStatusField(base, "nonvoluntary_ctxt_switches:").toULongLong();
        out[tid] = s;
    }
    return out;
}

// Per Dante row: when each discovery step asked and was answered, when the row became ready
// and whether it turned back (and why). The machines are attached as they appear.
class DanteRowTracker : public QObject
{
public:
    // Follows the rows through two signals of the module, one for added devices and one for
    // answers, while poll() picks up what they do not show. The clock runs from here until
    // restartClock sets it anew.
    explicit DanteRowTracker(DanteModule *dante)
        : m_dante(dante)
    {
        m_clock.start();
        // Queued: the record's machine is made right after the add signal.
        connect(
            dante, &DanteModule::danteThreadsDeviceAdd, this,
            [this](int index) {
                // The index was right when the signal was sent; the slot runs later, so it is
                // checked against the list as it is now before use.
                const QVector<taDevice *> all = m_dante->getDanteDevices()->devices();
                if (index >= 0 && index < all.size()
                    && all.at(index)->devType() == taDevice::DEV_TYPE_DANTE)
                    attach(static_cast<DanteDevice *>(all.at(index)));
            },
            Qt::QueuedConnection);
        // Notes the first answer after a question. Without a question pending, or with its answer
        // noted already, the signal changes nothing, so a repeated one cannot lengthen the time.
        connect(dante, &DanteModule::nextState, this, [this](DanteDevice *dev) {
            auto it = m_rows.find(dev);
            if (it != m_rows.end() && it->second.answeredAt < 0 && it->second.askedAt >= 0)
                it->second.answeredAt = m_clock.nsecsElapsed();
        });
    }
    // Moves the zero of the row times to now. Stamps taken earlier are not converted, so it has to
    // be called before the rows of interest are listed.
    void restartClock() { m_clock.restart(); }

    // Called every poll: attaches new machines, notes rows turning ready or back.
    int poll()
    {
        const qint64 now = m_clock.nsecsElapsed();
        int ready = 0;
        for (DanteDevice *d : m_dante->getDanteDevices()->danteDevices()) {
            // Creates the row if it is new and connects a machine not seen before, which covers
            // devices whose machine was missing when the add signal was handled.
            Row &r = attach(d);
            // Ready means the device is present, has a discovery machine and that machine is in
            // its final state. runRows uses the same test.
            const DevDisco *disco = d->discoveryMachine();
            const bool isReady
                = d->isPresent() && disco && disco->state() == DevDisco::StateDone;
            ready += isReady;
            // Keeps the first time a row was ready, even if it turns back and recovers.
            if (isReady && r.readyAt < 0)
                r.readyAt = now;
            // wasReady holds the result of the last poll, so a row that stays back is noted once.
            // If it recovers and turns back again, that is a second entry.
            if (!isReady && r.readyAt >= 0 && r.wasReady) {
                QString why = !d->isPresent() ? QStringLiteral("absent")
                    : !disco ? QStringLiteral("no machine")
                             : QStringLiteral("step %1 after %2 time-outs")
                                   .arg(disco->state())
                                   .arg(disco->timeoutCount());
                m_turnedBack << QString("%1 at %2 s (%3)")
                                    .arg(d->name())
                                    .arg(double(now) / 1e9, 0, 'f', 2)
                                    .arg(why);
            }
            r.wasReady = isReady;
        }
        return ready;
    }
    // Counts the turns, not the rows: a device that went back twice counts 2.
    int turnedBack() const { return m_turnedBack.size(); }
    QStringList turnedBackLines() const { return m_turnedBack; }
    // Rows not ready, with the step each waits in and the time-outs so far.
    QStringList waiting() const
    {
        QStringList out;
        for (DanteDevice *d : m_dante->getDanteDevices()->danteDevices()) {
            const DevDisco *disco = d->discoveryMachine();
            if (d->isPresent() && disco && disco->state() == DevDisco::StateDone)
                continue;
            // A device without a machine is shown with step -1 and no time-outs.
            out << QString("%1 (%2, step %3, %4 time-outs)")
                       .arg(d->name(), d->isPresent() ? "present" : "absent")
                       .arg(disco ? disco->state() : -1)
                       .arg(disco ? disco->timeoutCount() : 0);
        }
        return out;
    }
    void printSteps() const
    {
        // Labels for the machine's states while it waits for an answer. Times are stored under the
        // state number whatever it is, but a state without an entry here gets no line.
        static const std::map<int, const char *> names = { { 4, "Dante information" },
            { 5, "product data" }, { 6, "Dante lock" }, { 7, "MAC and IP address" },
            { 8, "parameter lock" }, { 9, "MCU version" } };
        // Prints nothing for an empty list, which also keeps max_element from being read at the
        // end.
        const auto line = [](const char *what, std::vector<double> v) {
            if (v.empty())
                return;
            std::printf("    %-32s n %5zu  median %8.1f ms  p99 %8.1f ms  max %8.1f ms\n", what,
                v.size(), percentile(v, 0.5), percentile(v, 0.99),
                *std::max_element(v.begin(), v.end()));
        };
        std::printf("  discovery steps (ask -> answer; answer -> next ask is the pacing):\n");
        line("listed -> first question", m_firstAsk);
        for (const auto &[step, name] : names) {
            const auto it = m_answer.find(step);
            if (it != m_answer.end())
                line(name, it->second);
        }
        line("pacing", m_pacing);
        // Uses the first time a row was ready; rows that did not get there are left out, so n
        // shows how many the figures rest on.
        std::vector<double> ready;
        for (const auto &[dev, r] : m_rows)
            if (r.readyAt >= 0)
                ready.push_back(double(r.readyAt - r.listedAt) / 1e6);
        line("listed -> ready", ready);
    }

private:
    // What is known of one device, with times in nanoseconds of m_clock. A time of -1 means not
    // yet; step 0 means no question has been seen so far.
    struct Row
    {
        const DevDisco *disco = nullptr;
        qint64 listedAt = -1;
        qint64 askedAt = -1;
        qint64 answeredAt = -1;
        int step = 0;
        qint64 readyAt = -1;
        bool wasReady = false;
    };
    // Finds or creates the device's row and connects to its discovery machine once. A machine that
    // replaces an earlier one is connected as well. The returned reference stays good when other
    // rows are added, as an unordered_map does not move its elements.
    Row &attach(DanteDevice *d)
    {
        {
            DevDisco *disco = d->discoveryMachine();
            Row &r = m_rows[d];
            if (r.listedAt < 0)
                r.listedAt = m_clock.nsecsElapsed();
            // Both ways out matter: without a machine there is nothing to connect yet, and
            // connecting the same one again would book its steps twice.
            if (!disco || disco == r.disco)
                return r;
            r.disco = disco;
            // Runs at a question and closes the step before it. Asked at 100 ms, answered at 130
            // ms and asked again at 180 ms gives 30 ms for the step and 50 ms of pacing. If the
            // earlier question had no answer nothing is booked, and the time starts anew with this
            // question.
            const auto asked = [this, d, disco] {
                Row &row = m_rows[d];
                const qint64 now = m_clock.nsecsElapsed();
                // True for the device's first question alone, since both values are set below and
                // not put back to their starting values.
                if (row.askedAt < 0 && row.step == 0)
                    m_firstAsk.push_back(double(now - row.listedAt) / 1e6);
                if (row.answeredAt >= 0) {
                    m_answer[row.step].push_back(double(row.answeredAt - row.askedAt) / 1e6);
                    m_pacing.push_back(double(now - row.answeredAt) / 1e6);
                }
                // Read at the question, so the answer is later booked under the state that asked,
                // even if the machine has moved on by then.
                row.step = disco->state();
                row.askedAt = now;
                row.answeredAt = -1;
            };
            connect(disco, &DevDisco::req_dante_info, this, asked);
            connect(disco, &DevDisco::req_product_id, this, asked);
            connect(disco, &DevDisco::req_dante_lock, this, asked);
            connect(disco, &DevDisco::req_mac_address, this, asked);
            connect(disco, &DevDisco::req_param_lock, this, asked);
            connect(disco, &DevDisco::req_firmware, this, asked);
            // The last step has no question after it to close it, so its answer is booked here.
            // Clearing answeredAt keeps a later question from booking it again.
            connect(disco, &DevDisco::dev_discovered_done, this, [this, d] {
                Row &row = m_rows[d];
                if (row.answeredAt >= 0)
                    m_answer[row.step].push_back(double(row.answeredAt - row.askedAt) / 1e6);
                row.answeredAt = -1;
            });
            return r;
        }
    }

    DanteModule *m_dante;
    QElapsedTimer m_clock;
    // Looked at for every row at every poll: a hash, so the watching costs the GUI thread little.
    std::unordered_map<const DanteDevice *, Row> m_rows;
    std::vector<double> m_firstAsk, m_pacing;
    // Answer times in milliseconds by the state that asked.
    std::map<int, std::vector<double>> m_answer;
    QStringList m_turnedBack;
};

// Lets the program run unattended: a modal box with nobody to press a button would stop the run.
// main calls it before a mode builds its window. The notes go to stderr, apart from the figures on
// stdout.
void answerEveryPrompt()
{
    ShellPrompts::runBox = [](QMessageBox &box) {
        std::fprintf(stderr, "prompt answered Yes: %s\n", qPrintable(box.text().left(80)));
        return int(QMessageBox::Yes);
    };
    ShellPrompts::runDialog = [](QDialog &dialog) {
        std::fprintf(stderr, "dialog accepted: %s\n", qPrintable(dialog.windowTitle()));
        return int(QDialog::Accepted);
    };
    // Says why the run ended before it exits; otherwise the output would simply break off without
    // a figure.
    ShellPrompts::exitProcess = [](int code) {
        std::fprintf(stderr, "the shell ended the process at start-up (%d)\n", code);
        std::exit(code);
    };
}

// Writes the test interface into the shell's settings file and returns its index. It must run
// before the MainWindow is built, as the modes here do. The value stored there before is
// overwritten and not put back.
int chooseInterface()
{
    const QString ifName = qEnvironmentVariableIsSet("BENCH_IF")
        ? QString::fromLocal8Bit(qgetenv("BENCH_IF"))
        : QStringLiteral("tvh0");
    const int index = QNetworkInterface::interfaceFromName(ifName).index();
    QDir().mkpath(ShellPlatform::settingsFolder());
    QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
    // An unknown name has index 0 and is stored as -1, while the caller still gets the 0.
    settings.setValue("network/interface", index > 0 ? index : -1);
    settings.sync();
    return index;
}

// Top-level rows of a tree's source model (the proxy may hide rows still being discovered).
int treeRows(MainWindow &w, const char *name)
{
    // Gives -1 when the view or its model is missing, so that this is not mistaken for an empty
    // tree.
    auto *view = w.findChild<QTreeView *>(name);
    QAbstractItemModel *model = view ? view->model() : nullptr;
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    return model ? model->rowCount() : -1;
}

void printThreads(const std::map<QString, ThreadSample> &a,
    const std::map<QString, ThreadSample> &b, double seconds)
{
    // Ticks per second. 150 ticks over 10 s at 100 ticks per second are 15 % of one core.
    const double hz = double(sysconf(_SC_CLK_TCK));
    // Goes by the later reading: a thread started in between counts from 0, and one that ended in
    // between is not listed.
    for (const auto &[tid, after] : b) {
        const auto it = a.find(tid);
        const ThreadSample before = it == a.end() ? ThreadSample {} : it->second;
        const double cpu = 100.0 * double(after.ticks - before.ticks) / hz / seconds;
        const double wakeups = double(after.switches - before.switches) / seconds;
        std::printf("  thread %-16s %5.2f %% cpu  %7.0f switches/s\n", qPrintable(after.name), cpu,
            wakeups);
    }
}

// As main does: the splash screen, the window built on the stack and shown, the splash ended. The scan's
// lines of the info log follow the figures (every line with BENCH_LOG_LINES=1).
int runStartup(QApplication &app)
{
    // Wall-clock time just before the program was executed, set by the caller. Unset it reads as
    // 0, and the two lines measured from it are left out.
    const qint64 t0 = qgetenv("BENCH_T0_NS").toLongLong();
    const qint64 tMain = realtimeNs();
    // Counts the files in the folder, not the plug-ins that load; the floor below is worked out
    // from this number.
    const int files = QDir(QCoreApplication::applicationDirPath() + "/plugins")
                          .entryList(QDir::Files | QDir::NoDotAndDotDot)
                          .count();
    QSplashScreen splash(QPixmap(":/images/Tavro_Splash.png"));
    // The splash lives on the stack, so Qt must not delete it when it closes.
    splash.setAttribute(Qt::WA_DeleteOnClose, false);
    splash.show();
    splash.showMessage("Starting Tavro Control", Qt::AlignHCenter | Qt::AlignBottom, Qt::black);
    // The global points at a local object; it is set back to null once the splash is finished and
    // the window shown.
    tavroSplash = &splash;
    app.processEvents();
    const qint64 tSplash = realtimeNs();
    MainWindow window;
    const qint64 tBuilt = realtimeNs();
    PluginManager *plugins = window.pluginManager();
    const int registered
        = plugins ? int(plugins->deviceEntries().size() + plugins->appEntries().size()) : 0;
    if (!window.threads()->isReady()) {
        std::printf("start-up: the shell did not get ready\n");
        return 1;
    }
    window.show();
    splash.finish(&window);
    QElapsedTimer exposed;
    exposed.start();
    // show() merely asks for the window; it is on screen when its handle reports being exposed.
    // The limit of 5 s ends the wait on a platform that does not report it.
    while (
        !(window.windowHandle() && window.windowHandle()->isExposed()) && exposed.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 5);
    app.processEvents();
    // The end of the measured start. Reading the log and printing come after it and are not in the
    // figures.
    const qint64 tShown = realtimeNs();
    tavroSplash = nullptr;

    // The scan's lines, their time stamps cut off.
    QStringList scanLines;
    int registering = 0, failed = 0;
    if (auto *log = window.findChild<QListWidget *>("listWidget")) {
        bool inScan = false;
        for (int i = 0; i < log->count(); ++i) {
            QString line = log->item(i)->text();
            const int text = line.indexOf("] - ");
            if (text >= 0)
                line = line.mid(text + 4);
            // Stays true from the scan's first line on, so similar lines logged earlier are not
            // counted.
            inScan = inScan || line == "Scanning for plugins...";
            if (!inScan || !(line.startsWith("Scanning") || line.startsWith("Registering plugin: ")
                    || line.startsWith("Plugin: (") || line.startsWith("Error loading plugin")
                    || line.startsWith("Invalid Interface")))
                continue;
            scanLines << line;
            // A comparison adds 0 or 1, so one pass both collects the lines and counts the kinds.
            registering += line.startsWith("Registering plugin: ");
            failed += line.startsWith("Error loading") || line.startsWith("Invalid Interface");
        }
    }
    const int registeredLines = int(scanLines.filter("Successfully registered").size());

    // 50 ms for each file: 20 files give a floor of 1000 ms and a goal of 1500 ms.
    const double floorMs = 50.0 * files;
    const auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    std::printf(
        "start-up: %d plug-in files, floor %.0f ms, goal %.0f ms\n", files, floorMs, floorMs + 500);
    if (t0 > 0)
        std::printf("  exec -> main():          %8.1f ms\n", ms(tMain - t0));
    std::printf("  main() -> splash shown:  %8.1f ms\n", ms(tSplash - tMain));
    std::printf("  splash -> window built:  %8.1f ms (hubs started, %d plug-ins registered)\n",
        ms(tBuilt - tSplash), registered);
    std::printf("  window built -> shown:   %8.1f ms\n", ms(tShown - tBuilt));
    if (t0 > 0)
        std::printf("  exec -> window shown:    %8.1f ms\n", ms(tShown - t0));
    std::printf("  peak memory (VmHWM):     %s\n",
        qPrintable(procStatusField("/proc/self/status", "VmHWM:")));
    std::printf("  threads running:         %d\n",
        int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).count()));
    std::printf("  scan log:                %d lines: %d \"Registering plugin\", %d "
                "\"Successfully registered\", %d load errors\n",
        int(scanLines.size()), registering, registeredLines, failed);
    // Any whole number but 0 prints the lines; unset or not a number reads as 0.
    if (qEnvironmentVariableIntValue("BENCH_LOG_LINES"))
        for (const QString &line : scanLines)
            std::printf("    %s\n", qPrintable(line));
    std::fflush(stdout);
    return 0;
}

// Builds the window, lets the devices be announced through the go file, then polls the lists until
// they are complete and the Dante rows ready, or the time runs out. With BENCH_HOLD_S it goes on
// watching the ready rows. The figures are printed at the end, so printing does not load the
// thread that is measured.
int runDiscovery(QApplication &app, const QStringList &args)
{
    if (args.size() < 4) {
        std::fprintf(stderr, "discovery AES CTRL DANTE GO_FILE [TIMEOUT_S]\n");
        return 2;
    }
    const int wantAes = args.at(0).toInt(), wantCtrl = args.at(1).toInt(),
              wantDante = args.at(2).toInt();
    const QString goFile = args.at(3);
    const int timeoutS = args.size() > 4 ? args.at(4).toInt() : 60;
    // Also writes the interface into the settings, so this has to stay ahead of the MainWindow
    // below.
    const QString ifName = QNetworkInterface::interfaceFromIndex(chooseInterface()).name();
    const int holdS = qEnvironmentVariableIsSet("BENCH_HOLD_S")
        ? qEnvironmentVariableIntValue("BENCH_HOLD_S")
        : 0;

    // A go file that is already there means the devices were announced before we started:
    // everything is timed from the window's start, with nothing to settle or announce.
    const bool present = QFile::exists(goFile);
    // Both are wall-clock times. The first was taken by the caller before the program was
    // executed, so their difference is the time the process took to get here.
    const qint64 execNs = qgetenv("BENCH_T0_NS").toLongLong();
    const qint64 startNs = realtimeNs();
    // Started right after startNs, so a time read from it can be added to startNs to get
    // wall-clock time.
    QElapsedTimer sinceStart;
    sinceStart.start();
    MainWindow window;
    if (!window.threads()->isReady())
        return 1;
    window.show();
    const qint64 windowBuiltMs = sinceStart.elapsed();
    DanteModule *dante = window.threads()->getDanteModule();
    DanteRowTracker rows(dante);
    if (!present)
        waitMs(2000); // the workers settle before anything is announced
    AES67Module *aes67 = window.threads()->getAES67Module();
    VCTRLModule *ctrl = window.threads()->getVCTRLModule();
    VCompromisedModule *compromised = window.threads()->getVCompromisedModule();

    StallMeter stalls;
    // Starting values for the figures printed as differences. They are taken before the go file
    // appears, so the traffic and the work it sets off are counted in full.
    const quint64 tx0 = ifCounter(ifName, "tx_packets"), rx0 = ifCounter(ifName, "rx_packets");
    const double cpu0 = processCpuSeconds();
    const quint64 drops0 = udpCounter("RcvbufErrors");
    const auto threads0 = sampleThreads();
    if (!present) {
        QFile go(goFile);
        go.open(QIODevice::WriteOnly);
        // Holds the wall-clock time of the go. The file's existence is what tells a later run that
        // the devices were announced already.
        go.write(QByteArray::number(realtimeNs()) + "\n");
        go.close();
    }
    // The wall-clock zero of the run. clock below gets the same zero, so t0 plus a time from clock
    // can be compared with the publishers' stamps.
    const qint64 t0 = present ? startNs : realtimeNs();
    const qint64 goAfterStartMs = present ? 0 : sinceStart.elapsed();
    stalls.start();
    const double stallClockAtS = stalls.startedAtS();
    if (auto *timed = dynamic_cast<TimedApplication *>(&app))
        timed->startTiming();
    // The copy keeps the start point of sinceStart, so with devices already present times run from
    // the window's start. Otherwise it is started anew at the go.
    QElapsedTimer clock = sinceStart;
    if (!present)
        clock.start();
    // Milliseconds on clock at which a count was first reached; -1 means not reached.
    qint64 doneAes = -1, doneCtrl = -1, doneDante = -1, doneReady = -1;
    int aes = 0, ctl = 0, dan = 0, ready = 0;
    // What the mDNS thread has handed to the AES67 and control lists, counted on that thread as
    // it emits, against what the lists hold: a lag between the two is the GUI thread's, one
    // before it the mDNS side's.
    std::atomic<int> handed { 0 };
    std::atomic<qint64> allHandedMs { -1 };
    const int wantHanded = wantAes + wantCtrl;
    if (TavroMdnsClient *client = window.threads()->getTavroMdnsModule()->client()) {
        // Takes clock by value, so the mDNS thread reads a copy of its own. fetch_add gives each
        // call a different number, so exactly one call meets wantHanded and stores the time.
        const auto count = [&handed, &allHandedMs, wantHanded, clock] {
            if (handed.fetch_add(1) + 1 == wantHanded)
                allHandedMs = clock.elapsed();
        };
        // A direct connection runs count on the thread that emits, before a queued delivery to the
        // GUI thread could add its own delay.
        QObject::connect(client, &TavroMdnsClient::addAesDevice, client, count, Qt::DirectConnection);
        QObject::connect(client, &TavroMdnsClient::addVCTRLDevice, client, count, Qt::DirectConnection);
    }
    QString handedTimeline; // handed / listed at each quarter second until the lists are complete
    // The same for the Dante list: names the Dante thread has reported, counted as it emits.
    struct DanteHanded {
        std::atomic<int> count { 0 };
        std::atomic<qint64> allMs { -1 };
        QSet<QString> names; // the Dante thread's only
    };
    // The connection holds a share of this, so the counters stay valid for as long as the Dante
    // thread may still report.
    const auto danteHanded = std::make_shared<DanteHanded>();
    if (VelmarDanteThread *t = dante->danteThread()) {
        QObject::connect(t, &VelmarDanteThread::deviceAdded, t,
            [danteHanded, wantDante, clock](
                const QString &, const QString &name, const QByteArray &, const QString &) {
                // A name can be reported more than once; counting it again would reach wantDante
                // too early.
                if (danteHanded->names.contains(name))
                    return;
                danteHanded->names.insert(name);
                if (danteHanded->count.fetch_add(1) + 1 == wantDante)
                    danteHanded->allMs = clock.elapsed();
            },
            Qt::DirectConnection);
    }
    QString danteHandedTimeline;
    // A Dante row is ready (drawn normally, no longer counted as an error) once its device is
    // present and its discovery has run to the end.
    if (!present)
        rows.restartClock();
    QString timeline; // the Dante count at each full second
    QString readyTimeline; // and the ready rows
    // Seconds that went by while the window was being built are not counted: "-".
    for (qint64 s = 1000; s <= clock.elapsed(); s += 1000) {
        timeline += "- ";
        readyTimeline += "- ";
    }
    // Counted every 20 ms from the event loop, so the counting itself barely loads the thread.
    // Once everything is in, the rows are watched on until HOLD_S after go: a ready row that
    // turns back is named with the reason.
    bool holding = false;
    // Fewest ready rows seen while holding; -1 until the first poll of that phase.
    int minReadyHeld = -1;
    QEventLoop loop;
    QTimer poll;
    poll.setObjectName(QStringLiteral("benchPoll"));
    poll.setInterval(20);
    // Handles both phases: it reads the counts, extends the timelines and ends the loop when the
    // phase is over. What it reads belongs to the GUI thread or is atomic.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        aes = int(aes67->getAES67Devices()->devices().size());
        ctl = int(ctrl->getVCTRLDevices()->devices().size());
        dan = int(dante->getDanteDevices()->danteDevices().size());
        ready = rows.poll();
        // The spaces written so far give the next second due: "12 40 " has two, so the third entry
        // waits for 3000 ms. A poll adds one entry at most, so after a stall the missed ones
        // follow at the next polls.
        if (clock.elapsed() >= 1000 * (timeline.count(' ') + 1)) {
            timeline += QString::number(dan) + ' ';
            readyTimeline += QString::number(ready) + ' ';
        }
        // Noted four times a second until both lists are complete; later entries would merely
        // repeat the end value.
        if (!holding && (doneAes < 0 || doneCtrl < 0)
            && clock.elapsed() >= 250 * (handedTimeline.count(' ') + 1))
            handedTimeline += QString("%1/%2 ").arg(handed.load()).arg(aes + ctl);
        if (!holding && doneDante < 0
            && clock.elapsed() >= 250 * (danteHandedTimeline.count(' ') + 1))
            danteHandedTimeline += QString("%1/%2 ").arg(danteHanded->count.load()).arg(dan);
        // The times of completion are settled by now. This phase follows the lowest number of
        // ready rows until the hold time is over.
        if (holding) {
            minReadyHeld = minReadyHeld < 0 ? ready : std::min(minReadyHeld, ready);
            if (clock.elapsed() > holdS * 1000)
                loop.quit();
            return;
        }
        // At least the wanted number, since the network may hold more devices than asked for. The
        // first time is kept, even if the list shrinks again.
        if (doneAes < 0 && aes >= wantAes)
            doneAes = clock.elapsed();
        if (doneCtrl < 0 && ctl >= wantCtrl)
            doneCtrl = clock.elapsed();
        if (doneDante < 0 && dan >= wantDante)
            doneDante = clock.elapsed();
        if (doneReady < 0 && ready >= wantDante)
            doneReady = clock.elapsed();
        // Needs the lists and the ready rows together. On a time-out the times not reached stay at
        // -1 and are printed as such.
        if ((doneAes >= 0 && doneCtrl >= 0 && doneDante >= 0 && doneReady >= 0)
            || clock.elapsed() > timeoutS * 1000)
            loop.quit();
    });
    poll.start();
    loop.exec();
    const double seconds = double(clock.elapsed()) / 1000.0;
    const double cpu = processCpuSeconds() - cpu0;
    const quint64 tx = ifCounter(ifName, "tx_packets") - tx0;
    const quint64 rx = ifCounter(ifName, "rx_packets") - rx0;
    // Read before the holding phase restarts the meter, which clears these values. The counters
    // around it are read here too, so they cover the listing alone.
    const double stallMs = stalls.worstMs(), stallAtS = stalls.worstAtS();
    const QString stallWindow = stalls.worstWindow();
    const quint64 drops = udpCounter("RcvbufErrors") - drops0;
    // Limited to this process, whereas the counter above covers the whole network namespace; the
    // two together show whether the drops were ours.
    const QString ourDrops = socketDrops();
    const auto threads1 = sampleThreads();
    const int readyAtEnd = ready;
    auto *timedApp = dynamic_cast<TimedApplication *>(&app);
    const QMap<QString, int> paintsListing = timedApp ? timedApp->paints() : QMap<QString, int>();
    const double paintMsListing = timedApp ? timedApp->paintMs() : 0;
    // The hold time counts from the zero of clock, not from completion: with 60 s and the rows
    // ready after 8 s, they are watched for another 52 s. Without the variable it is 0 and the
    // phase is skipped.
    if (doneReady >= 0 && clock.elapsed() < holdS * 1000) {
        holding = true;
        stalls.start();
        // Runs the same loop a second time; the poll timer was not stopped, and holding now sends
        // it down its other branch.
        loop.exec();
    }
    const qint64 holdEndNs = realtimeNs();
    const auto shown = [](qint64 ms) {
        return ms < 0 ? QString("not all (timeout)")
                      : QString::number(double(ms) / 1000.0, 'f', 2) + " s";
    };
    std::printf("discovery of %d AES67 + %d control + %d Dante devices (goal: all under 5 s, no "
                "GUI stall over 50 ms)\n",
        wantAes, wantCtrl, wantDante);
    const char *since = present ? "after the window's start" : "after go";
    if (present)
        std::printf("  devices announced before the start; exec -> window's start %.2f s; window "
                    "built and shown in %.2f s; times below from the window's start\n",
            execNs > 0 ? double(startNs - execNs) / 1e9 : -1.0, double(windowBuiltMs) / 1000.0);
    else
        std::printf("  window built and shown in %.2f s; go %.2f s after the window's start\n",
            double(windowBuiltMs) / 1000.0, double(goAfterStartMs) / 1000.0);
    std::printf("  AES67 hub list %d/%d (tree %d): %s\n", aes, wantAes,
        treeRows(window, "aesdevs_treeView"), qPrintable(shown(doneAes)));
    std::printf("  control hub list %d/%d (tree %d): %s\n", ctl, wantCtrl,
        treeRows(window, "vctrl_treeView"), qPrintable(shown(doneCtrl)));
    std::printf("  Dante hub list %d/%d (tree %d): %s\n", dan, wantDante,
        treeRows(window, "treeView"), qPrintable(shown(doneDante)));
    std::printf("  all Dante rows ready %d/%d: %s %s\n", readyAtEnd, wantDante,
        qPrintable(shown(doneReady)), since);
    if (holding) {
        std::printf("  rows watched until %d s %s: %d ready at the end, fewest %d, %d "
                    "turned back; worst GUI stall meanwhile %.1f ms\n",
            holdS, since, ready, minReadyHeld, rows.turnedBack(), stalls.worstMs());
        if (!stalls.worstWindow().isEmpty())
            std::printf("    in its window: %s\n", qPrintable(stalls.worstWindow()));
        // Steady state: every row ready, nothing left to discover; what the devices still send
        // is what our questions draw from them.
        const SentRates sent = sentRates(QFileInfo(goFile).dir(), t0 + doneReady * 1000000, holdEndNs);
        const double *r = sent.perSecond;
        if (sent.publishers > 0)
            std::printf("  mDNS answers from the devices in steady state (every row ready to the "
                        "watch's end, %.1f s, %d publishers): %.1f answer records/s (PTR %.1f, "
                        "SRV %.1f, TXT %.1f, A %.1f; unicast %.1f), Dante services %.1f/s; "
                        "%.1f datagrams/s, %.2f kB/s\n",
                sent.seconds, sent.publishers, r[SentRates::Answers], r[SentRates::Ptr],
                r[SentRates::Srv], r[SentRates::Txt], r[SentRates::A], r[SentRates::Unicast],
                r[SentRates::Dante], r[SentRates::Datagrams], r[SentRates::Bytes] / 1000.0);
        else
            std::printf("  mDNS answers from the devices in steady state: not counted (no "
                        "publisher's totals in the window)\n");
    } else {
        std::printf("  rows turned back before the end: %d\n", rows.turnedBack());
    }
    if (rows.turnedBack() > 0)
        std::printf("  turned back: %s\n", qPrintable(rows.turnedBackLines().mid(0, 12).join(", ")));
    if (wantHanded > 0)
        std::printf("  AES67 + control: the mDNS thread handed all %d to the lists %s; "
                    "handed/listed at each quarter second: %s\n",
            wantHanded, qPrintable(shown(allHandedMs)), qPrintable(handedTimeline));
    if (wantDante > 0)
        std::printf("  Dante: the Dante thread reported all %d %s; reported/listed at each quarter "
                    "second: %s\n",
            wantDante, qPrintable(shown(danteHanded->allMs.load())), qPrintable(danteHandedTimeline));
    std::printf("  Dante hub list at each second: %s\n", qPrintable(timeline));
    std::printf("  Dante rows ready at each second: %s\n", qPrintable(readyTimeline));
    rows.printSteps();
    const QStringList waiting = rows.waiting();
    if (!waiting.isEmpty())
        std::printf("  Dante rows not ready (%d): %s\n", int(waiting.size()),
            qPrintable(waiting.mid(0, 12).join(", ")));
    std::printf("  compromised hub list %d\n",
        int(compromised->getVCompromisedDevices()->devices().size()));
    std::printf("  worst GUI stall (10 ms timer lateness): %.1f ms, %.2f s after the stall meter's "
                "start (from %.3f s on CLOCK_MONOTONIC)\n",
        stallMs, stallAtS, stallClockAtS + stallAtS);
    if (!stallWindow.isEmpty())
        std::printf("    in its window: %s\n", qPrintable(stallWindow));
    if (auto *timed = dynamic_cast<TimedApplication *>(&app)) {
        // Longest first. The times count from startTiming, which was called right after the stall
        // meter started, so they can be set beside the stall's own.
        for (const TimedApplication::Slow &slow : timed->slowest())
            std::printf("    GUI event of %.1f ms at %.2f s: %s\n", slow.ms, slow.atS,
                qPrintable(slow.what));
        QStringList painted;
        int paints = 0;
        for (auto it = paintsListing.begin(); it != paintsListing.end(); ++it) {
            paints += it.value();
            painted << QString("%1 %2").arg(it.key()).arg(it.value());
        }
        // Uses the values saved when the lists were complete; the application has gone on counting
        // since.
        std::printf("  painting until the lists were complete: %.0f ms of the GUI thread, %d "
                    "widget paints (%s)\n",
            paintMsListing, paints, qPrintable(painted.join(", ")));
    }
    std::printf("  packets on %s: %llu sent, %llu received in %.2f s; process CPU %.2f s\n",
        qPrintable(ifName), static_cast<unsigned long long>(tx),
        static_cast<unsigned long long>(rx), seconds, cpu);
    std::printf("  UDP datagrams dropped for full receive buffers (host side): %llu\n",
        static_cast<unsigned long long>(drops));
    std::printf("  our sockets with drops (fd/local port:drops): %s\n", qPrintable(ourDrops));
    // Both readings belong to the listing phase, so the threads' shares do not include the hold.
    printThreads(threads0, threads1, seconds);
    // The publishers note when their last registration completed; each is waited for (a while)
    // when our lists were complete first.
    const QDir dir = QFileInfo(goFile).dir();
    double slowestAnnouncer = 0;
    bool allRegistered = true;
    // The ".ready" files say which publishers there are. The same name without that ending appears
    // once a publisher has registered its services and holds the wall-clock time of that.
    const QStringList publishers = dir.entryList({ "published.*.ready" }, QDir::Files);
    for (const QString &ready : publishers) {
        const QString name = ready.chopped(6); // ".ready"
        QElapsedTimer waited;
        waited.start();
        // The wait goes through the event loop, so the program keeps answering the network
        // meanwhile. The limit of 20 s applies to each publisher.
        while (!dir.exists(name) && waited.elapsed() < 20000)
            waitMs(50);
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            // Measured from t0, the zero of the list times, so announcers and lists can be
            // compared directly.
            const double s = double(f.readAll().trimmed().toLongLong() - t0) / 1e9;
            slowestAnnouncer = std::max(slowestAnnouncer, s);
            std::printf("  %s: all registered %.2f s %s\n", qPrintable(name), s, since);
        } else {
            allRegistered = false;
            std::printf("  %s: not all registered 20 s after our lists\n", qPrintable(name));
        }
    }
    // The figure the discovery is held to: the last of our three lists against the last
    // announcer's "all registered", and the worst stall, while listing or while watching.
    const qint64 lists[] = { doneAes, doneCtrl, doneDante };
    // Looks at the hub lists alone; when the rows became ready is printed beside the comparison
    // but is not part of it.
    const bool allListed = std::all_of(std::begin(lists), std::end(lists),
        [](qint64 ms) { return ms >= 0; });
    const double slowestList = double(*std::max_element(std::begin(lists), std::end(lists))) / 1000.0;
    // A stall in the holding phase counts as much as one while listing.
    const double worstStall = std::max(stallMs, holding ? stalls.worstMs() : 0.0);
    // A ratio needs complete lists, finished announcers and a time above 0 to divide by. 4.2 s
    // against 3.5 s prints as 1.20x; otherwise the line says what was missing.
    if (!publishers.isEmpty() && allListed && allRegistered && slowestAnnouncer > 0)
        std::printf("  lists against the announcers: slowest list %.2f s, slowest announcer %.2f s: "
                    "%.2fx; worst GUI stall %.1f ms; Dante rows ready %s, %d turned back\n",
            slowestList, slowestAnnouncer, slowestList / slowestAnnouncer, worstStall,
            qPrintable(shown(doneReady)), rows.turnedBack());
    else
        std::printf("  lists against the announcers: %s; worst GUI stall %.1f ms\n",
            !allListed ? "not every list complete" : "not every announcer registered",
            worstStall);
    std::fflush(stdout);
    return 0;
}

// Sends N commands one after another and returns the round trips in milliseconds.
template <typename Send, typename Arm>
std::vector<double> roundTrips(QApplication &app, int n, Send send, Arm arm, int *lost)
{
    std::vector<double> out;
    bool replied = false;
    QElapsedTimer t;
    // The callback writes to the local above, so a caller has to end its connection before events
    // are processed again after this function returns. viaHub disconnects at once; in rawEcho the
    // socket dies with the function.
    arm([&] { replied = true; });
    for (int i = 0; i < n; ++i) {
        replied = false;
        // Started before send(), so the time spent inside the call is part of the round trip.
        t.start();
        send();
        // A command gets 2 s. The next one is not sent before this one is answered or given up, so
        // there is one under way at a time and no queue builds up.
        while (!replied && t.elapsed() < 2000)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 2000);
        // Five losses without a single reply end the run. Once a reply has come, losses are just
        // counted and the full number of commands is sent.
        if (replied)
            out.push_back(double(t.nsecsElapsed()) / 1e6);
        else if (++*lost >= 5 && out.empty())
            break; // nothing comes back on this road
    }
    return out;
}

// The same command as a plain datagram from the GUI thread, off the interface's own address.
std::vector<double> rawEcho(QApplication &app, int n, const QByteArray &command,
    const QHostAddress &address, int index, int *lost)
{
    QUdpSocket raw;
    QHostAddress local;
    // Binding to the interface's own IPv4 address makes the echo leave by the same network as the
    // hubs' commands. With several such addresses the last one listed is used.
    for (const QNetworkAddressEntry &e :
        QNetworkInterface::interfaceFromIndex(index).addressEntries())
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
            local = e.ip();
    // Port 0 lets the system choose a free one.
    raw.bind(local, 0);
    return roundTrips(
        app, n, [&] { raw.writeDatagram(command, address, 49494); },
        [&](auto done) {
            // Empties the socket in one go, since one notice may stand for several datagrams, and
            // reports one reply for the lot. A notice with nothing to read reports none.
            QObject::connect(&raw, &QUdpSocket::readyRead, &raw, [&raw, done] {
                bool any = false;
                while (raw.hasPendingDatagrams()) {
                    raw.receiveDatagram();
                    any = true;
                }
                if (any)
                    done();
            });
        },
        lost);
}

// DEVICE ADDRESS [N] of the round-trip modes, and the chosen interface's index.
struct RoundTripArgs
{
    QString device;
    QHostAddress address;
    int n = 1000;
    int index = 0;
    QString conmonDevice; // the plug-in round trip's second road
};

// Reads the arguments, opens the main window on the chosen interface and runs body in it.
template <typename Body>
int withRoundTripWindow(const QStringList &args, const char *mode, Body body)
{
    // Needs the device and its address; the number of commands falls back to 1000. Returns 2 for
    // wrong arguments, 1 if the shell does not get ready, otherwise what body returns.
    if (args.size() < 2) {
        std::fprintf(stderr, "%s DEVICE ADDRESS [N]\n", mode);
        return 2;
    }
    RoundTripArgs a;
    a.device = args.at(0);
    a.address = QHostAddress(args.at(1));
    a.n = args.size() > 2 ? args.at(2).toInt() : 1000;
    // value() gives an empty string when the argument is absent, which the plug-in mode takes as
    // no second device.
    a.conmonDevice = args.value(3);
    // Has to precede the window, which is built on the interface stored here.
    a.index = chooseInterface();
    // Lives until body has returned, so body may use references into it but must not keep them.
    MainWindow window;
    if (!window.threads()->isReady())
        return 1;
    window.show();
    return body(window, a);
}

// Runs the event loop until ready() holds or limitMs pass; the last answer of ready().
template <typename Ready> bool waitUntil(QApplication &app, Ready ready, int limitMs)
{
    QElapsedTimer wait;
    wait.start();
    // ready() is called again after each round of events, so it should be cheap and have no
    // effects of its own. The last call below counts an answer that came with the final round.
    while (!ready() && wait.elapsed() < limitMs)
        app.processEvents(QEventLoop::AllEvents, 20);
    return ready();
}

// Sends the same command to the same device by three roads, through the window, through the hub
// and as a bare datagram, and compares the times. The bare echo shows what network and device take
// by themselves, so what lies above it is the program's share.
int runRoundTrip(QApplication &app, MainWindow &window, const RoundTripArgs &a)
{
    const QString device = a.device;
    const QHostAddress address = a.address;
    const int n = a.n;
    VCTRLModule *ctrl = window.threads()->getVCTRLModule();
    if (!waitUntil(
            app, [&] { return ctrl->getVCTRLDevices()->findByName(device) != nullptr; }, 30000)) {
        std::printf("round trip: control device %s was not discovered\n", qPrintable(device));
        return 1;
    }
    // Lets the traffic of start-up and discovery die down before the timing.
    waitMs(1500);
    const QByteArray command("GET bench\r");

    // Replies are taken where the window hands them to the open plug-in: the hub's signal.
    const auto viaHub = [&](const std::function<void()> &send, int *lost) {
        QMetaObject::Connection conn;
        const auto times = roundTrips(
            app, n, send,
            [&](auto done) {
                // The signal carries the replies of different devices, so the name decides which
                // one ends the wait.
                conn = QObject::connect(ctrl, &VCTRLModule::commandControlResponse, ctrl,
                    [device, done](const QString &name, const QByteArray &) {
                        if (name == device)
                            done();
                    });
            },
            lost);
        // Must happen before events are processed again: the handler still refers to a variable of
        // the finished roundTrips call.
        QObject::disconnect(conn);
        return times;
    };
    int lostHub = 0, lostShell = 0, lostRaw = 0;
    window
        .updateAllDevices(); // what opening a plug-in does: the list its requests are looked up in
    // The first round trips of a run are slower whichever road comes first (threads and
    // sockets warming up): one untimed pass goes before the timed ones.
    int lostWarm = 0;
    viaHub([&] { ctrl->sendControlCommand(device, command, address, 49494); }, &lostWarm);
    const auto shell = viaHub(
        [&] { window.sendPluginCommand(device, taDevice::DEV_TYPE_CTRL, command); }, &lostShell);
    const auto hub
        = viaHub([&] { ctrl->sendControlCommand(device, command, address, 49494); }, &lostHub);

    const auto echo = rawEcho(app, n, command, address, a.index, &lostRaw);

    // Commands without a reply are not in these lists, so the lost count has to be read beside
    // them.
    const double shellMed = percentile(shell, 0.5), shellP99 = percentile(shell, 0.99);
    const double hubMed = percentile(hub, 0.5), hubP99 = percentile(hub, 0.99);
    const double rawMed = percentile(echo, 0.5), rawP99 = percentile(echo, 0.99);
    std::printf("command round trip over %d commands to %s (%s)\n", n, qPrintable(device),
        qPrintable(address.toString()));
    std::printf("  through MainWindow::sendPluginCommand (a plug-in's request) -> "
                "commandControlResponse: median %.3f ms, p99 %.3f ms, lost %d\n",
        shellMed, shellP99, lostShell);
    std::printf("  through VCTRLModule::sendControlCommand -> commandControlResponse: median %.3f "
                "ms, p99 %.3f ms, lost %d\n",
        hubMed, hubP99, lostHub);
    std::printf("  raw UDP echo from the GUI thread, same device and port: median %.3f ms, p99 "
                "%.3f ms, lost %d\n",
        rawMed, rawP99, lostRaw);
    // With no echo both figures are 0 and the ratios could not be formed. A raw median of 0.2 ms
    // gives a goal of 2 * 0.2 + 1 = 1.4 ms.
    if (rawMed > 0 && rawP99 > 0)
        std::printf("  ratio to raw: plug-in request median %.2f, p99 %.2f; hub median %.2f, p99 "
                    "%.2f; goal: <= 2 x raw + 1 ms send cadence = %.3f ms median, %.3f ms p99\n",
            shellMed / rawMed, shellP99 / rawP99, hubMed / rawMed, hubP99 / rawP99, 2 * rawMed + 1,
            2 * rawP99 + 1);
    std::fflush(stdout);
    return 0;
}

// Opens the device's window once discovery has put it on the wanted road and its start-up
// query has finished; null (with a line printed) otherwise.
TavroPlugin *openRoundTripWindow(
    QApplication &app, MainWindow &window, const QString &device, int transport)
{
    DanteModule *dante = window.threads()->getDanteModule();
    // Looks the record up by name at each call, so no pointer to it is kept while events are
    // processed. The transport is tested as well, since a device on the other road would give
    // figures for the wrong one.
    const auto discovered = [&] {
        DanteDevice *dev = dante->getDanteDevices()->findByName(device);
        return dev && dev->discoveryMachine()
            && dev->discoveryMachine()->state() == DevDisco::StateDone
            && dev->commandTransport() == transport;
    };
    if (!waitUntil(app, discovered, 60000)) {
        std::printf("plug-in round trip: Dante device %s was not discovered on road %d\n",
            qPrintable(device), transport);
        return nullptr;
    }
    // Closes a window left open by an earlier run, so that openPlugin() below cannot return the
    // old one.
    if (window.openPlugin())
        window.closeOpenPlugin();
    // Takes the road of a user's double click in the device tree, so the plug-in gets the set-up
    // it has in normal use.
    window.handleDevTreeItemDblClick(device);
    // Ready once the window's start-up query has finished and its frame is enabled again.
    const auto ready = [&] {
        // Asked for anew at each call, because the window appears some time after the click and
        // may go away again.
        TavroPlugin *p = window.openPlugin();
        QWidget *w = p ? p->mainWindow() : nullptr;
        auto *frame = w ? w->findChild<QWidget *>("plugin_frame") : nullptr;
        return frame && frame->isEnabled() && frame->isVisibleTo(w);
    };
    if (!waitUntil(app, ready, 60000)) {
        std::printf("plug-in round trip: the %s window did not finish its start-up query\n",
            qPrintable(device));
        return nullptr;
    }
    waitMs(1500);
    // Read again after the pause rather than kept from before it. The plug-in may have closed
    // meanwhile, so callers test for null.
    return window.openPlugin();
}

struct EngineTrips
{
    std::vector<double> engine; // queueAsciiGet -> reply taken
    std::vector<double> fromSend; // the engine's send -> reply taken
    int lost = 0;
};

// Each command is queued with queueAsciiGet once the engine has taken the previous reply (its
// "Command Response:" log line).
EngineTrips engineRoundTrips(QApplication &app, TavroPlugin *p, const QByteArray &command, int n)
{
    // The window may close while events are processed; the pointer then turns null, and the loops
    // below end instead of using it.
    QPointer<TavroPlugin> plugin(p);
    // The log line of a reply to this command. For "RLI 0\r" the first word is RLI, so it begins
    // with four spaces, the device name and " - ACK RLI".
    const QString replyLine = QStringLiteral("    %1 - ACK %2")
                                  .arg(plugin->deviceName(),
                                      QString::fromLatin1(command.split(' ').first()));
    QElapsedTimer clock;
    clock.start();
    qint64 sentAt = -1, takenAt = -1;
    bool responseNext = false;
    QObject scope; // ends both connections with the run
    // Compares the full bytes, so other commands the window sends are not taken for ours. If the
    // command is sent again, the later time replaces the earlier one.
    QObject::connect(plugin.data(), &TavroPlugin::sendVelmarAsciiMsg, &scope,
        [&](const QString &, taDevice::e_dev_type, const QByteArray &bytes) {
            if (bytes == command)
                sentAt = clock.nsecsElapsed();
        });
    // A reply takes two log lines, a heading and its text. The flag carries the heading over to
    // the next line and is dropped there whether or not the text fits.
    QObject::connect(plugin.data(), &TavroPlugin::logData, &scope, [&](const QString &line) {
        if (line == QLatin1String("Command Response:")) {
            responseNext = true;
        } else if (responseNext) {
            responseNext = false;
            if (line.startsWith(replyLine))
                takenAt = clock.nsecsElapsed();
        }
    });
    EngineTrips out;
    for (int i = 0; i < n && plugin; ++i) {
        // Cleared before the command is queued, so a stamp of the round before cannot end this
        // one.
        sentAt = takenAt = -1;
        const qint64 t0 = clock.nsecsElapsed();
        plugin->queueAsciiGet(plugin->deviceName(), command);
        // Past the plug-in's 5000 ms reply timeout, so its silent re-send still counts.
        while (takenAt < 0 && plugin && clock.nsecsElapsed() - t0 < 12000000000LL)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        // Given up after 12 s. Five losses without a reply end the run; otherwise the next command
        // follows, and this one adds no time to either list.
        if (takenAt < 0) {
            if (++out.lost >= 5 && out.engine.empty())
                break;
            continue;
        }
        out.engine.push_back(double(takenAt - t0) / 1e6);
        // A reply without a noted send has no start for the second figure, so that list may be
        // shorter than the first.
        if (sentAt >= 0)
            out.fromSend.push_back(double(takenAt - sentAt) / 1e6);
    }
    return out;
}

// Through the Marvo plug-in's own request engine, on the UDP road and, given a second device
// reached only through the local conmon server, on the conmon road in the same run.
int runPluginRoundTrip(QApplication &app, MainWindow &window, const RoundTripArgs &a)
{
    const QString device = a.device;
    const QHostAddress address = a.address;
    const int n = a.n;
    DanteModule *dante = window.threads()->getDanteModule();
    QPointer<TavroPlugin> plugin
        = openRoundTripWindow(app, window, device, DanteReplyGrammar::TransportUdp);
    if (!plugin)
        return 1;
    // The window's own logic-input poll; on the first page the window polls nothing itself.
    const QByteArray command("RLI 0\r");
    // Runs first, while the window is open on the UDP road; its median and p99 are also what the
    // conmon road is compared with at the end.
    const EngineTrips udp = engineRoundTrips(app, plugin, command, n);
    // engineRoundTrips returns early when the window closes; its figures would then rest on part
    // of the run, so nothing is printed.
    if (!plugin) {
        std::printf("plug-in round trip: the plug-in closed during the run\n");
        return 1;
    }

    // The host's entry on the same road, for the share of the engine's own start.
    int lostHost = 0, lostRaw = 0;
    QMetaObject::Connection conn;
    // Taken once before the loop, so the sending callback does not touch the plug-in.
    const taDevice::e_dev_type type = plugin->device()->devType();
    const auto host = roundTrips(
        app, n, [&] { window.sendPluginCommand(device, type, command); },
        [&](auto done) {
            conn = QObject::connect(dante, &DanteModule::commandResponse, dante,
                [device, done](const QString &name, const QByteArray &) {
                    if (name == device)
                        done();
                });
        },
        &lostHost);
    // The handler refers to a variable of the roundTrips call that has just ended, and the echo
    // below processes events again.
    QObject::disconnect(conn);
    const auto echo = rawEcho(app, n, command, address, a.index, &lostRaw);

    // The median is the ordinary case and p99 shows the slow tail, one trip in a hundred.
    const double engMed = percentile(udp.engine, 0.5), engP99 = percentile(udp.engine, 0.99);
    const double sendMed = percentile(udp.fromSend, 0.5),
                 sendP99 = percentile(udp.fromSend, 0.99);
    const double hostMed = percentile(host, 0.5), hostP99 = percentile(host, 0.99);
    const double rawMed = percentile(echo, 0.5), rawP99 = percentile(echo, 0.99);
    // The engine starts an idle channel 5 ms after the append; DanteModule sends its UDP queue
    // every 10 ms.
    const double cadenceMs = 5.0 + 10.0;
    std::printf("command round trip through the %s plug-in's request engine over %d commands "
                "(%s, \"RLI 0\")\n",
        qPrintable(device), n, qPrintable(address.toString()));
    std::printf("  queueAsciiGet -> reply taken by the engine: median %.3f ms, p99 %.3f ms, "
                "lost %d\n",
        engMed, engP99, udp.lost);
    std::printf("  engine's send (sendVelmarAsciiMsg) -> reply taken: median %.3f ms, p99 %.3f "
                "ms\n",
        sendMed, sendP99);
    std::printf("  MainWindow::sendPluginCommand -> DanteModule::commandResponse: median %.3f "
                "ms, p99 %.3f ms, lost %d\n",
        hostMed, hostP99, lostHost);
    std::printf("  raw UDP echo from the GUI thread, same device and port: median %.3f ms, p99 "
                "%.3f ms, lost %d\n",
        rawMed, rawP99, lostRaw);
    // A raw median of 0.3 ms gives a goal of 2 * 0.3 + 15 = 15.6 ms. Without an echo there is
    // nothing to divide by and the line is left out.
    if (rawMed > 0 && rawP99 > 0)
        std::printf("  ratio to raw: engine median %.1f, p99 %.1f; goal: <= 2 x raw + 5 ms "
                    "engine start + 10 ms UDP drain = %.3f ms median, %.3f ms p99\n",
            engMed / rawMed, engP99 / rawP99, 2 * rawMed + cadenceMs, 2 * rawP99 + cadenceMs);
    // One command per reply: each reply lands just after a drain pass, so the next command
    // waits a whole drain period, and the engine's start runs inside that wait.
    if (rawMed > 0)
        std::printf("  beyond one 10 ms drain period: engine median %.3f ms (%.1f x raw), host "
                    "entry median %.3f ms (%.1f x raw)\n",
            engMed - 10.0, (engMed - 10.0) / rawMed, hostMed - 10.0, (hostMed - 10.0) / rawMed);
    std::fflush(stdout);
    // Without a second device the run is complete here and counts as a success.
    if (a.conmonDevice.isEmpty())
        return 0;

    // Opening the second window closes the first, so plugin is pointed at the new one and the old
    // pointer is not used again.
    plugin = openRoundTripWindow(app, window, a.conmonDevice, DanteReplyGrammar::TransportConmon);
    if (!plugin)
        return 1;
    const EngineTrips conmon = engineRoundTrips(app, plugin, command, n);
    if (!plugin) {
        std::printf("plug-in round trip: the plug-in closed during the conmon run\n");
        return 1;
    }
    const double cMed = percentile(conmon.engine, 0.5), cP99 = percentile(conmon.engine, 0.99);
    std::printf("command round trip on the conmon road (%s through the local conmon server, no "
                "UDP command port) over %d commands\n",
        qPrintable(a.conmonDevice), n);
    std::printf("  queueAsciiGet -> reply taken by the engine: median %.3f ms, p99 %.3f ms, "
                "lost %d\n",
        cMed, cP99, conmon.lost);
    std::printf("  engine's send (sendVelmarAsciiMsg) -> reply taken: median %.3f ms, p99 %.3f "
                "ms\n",
        percentile(conmon.fromSend, 0.5), percentile(conmon.fromSend, 0.99));
    // Compares the two roads within one run, so both had the same machine and load. A UDP p99 of 0
    // prints a ratio of 0 instead of dividing.
    if (engMed > 0)
        std::printf("  conmon road to UDP road: median %.2f x (goal <= 2 x), p99 %.2f x\n",
            cMed / engMed, engP99 > 0 ? cP99 / engP99 : 0.0);
    std::fflush(stdout);
    return 0;
}

// The window against devices that are already on the network (the simulator with adverts,
// routing and commands): from the window's construction, when every Dante record is listed and
// when every row is ready (present, its discovery run to the end).
int runRows(QApplication &, const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "rows DANTE [TIMEOUT_S]\n");
        return 2;
    }
    const int want = args.at(0).toInt();
    const int timeoutS = args.size() > 1 ? args.at(1).toInt() : 60;
    // Before the window is built, like the debug setting that follows. Both stay in the settings
    // file after the run.
    chooseInterface();
    {
        // The info log keeps the discovery's retry lines only with the debug switch on.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("mainwindow/debug", true);
    }
    // Started ahead of the window, so the time to build it is part of the figures.
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    if (!window.threads()->isReady())
        return 1;
    window.show();
    DanteModule *dante = window.threads()->getDanteModule();
    // -1 means not reached, and shown() prints it as a time-out.
    qint64 listed = -1, ready = -1;
    int nListed = 0, nReady = 0, retries = 0;
    QString timeline;
    auto *log = window.findChild<QListWidget *>("listWidget");
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    // Counts the ready rows from nothing at each poll, so a row that turns back lowers the number.
    // The first time that the wanted number is reached is kept.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const auto devices = dante->getDanteDevices()->danteDevices();
        nListed = int(devices.size());
        nReady = 0;
        for (DanteDevice *d : devices)
            nReady += d->isPresent() && d->discoveryMachine()
                && d->discoveryMachine()->state() == DevDisco::StateDone;
        if (clock.elapsed() >= 1000 * (timeline.count(' ') + 1))
            timeline += QString::number(nReady) + ' ';
        if (listed < 0 && nListed >= want)
            listed = clock.elapsed();
        if (ready < 0 && nReady >= want)
            ready = clock.elapsed();
        // Listing need not be tested: a ready row is a listed one, so the listed time has been set
        // by then.
        if (ready >= 0 || clock.elapsed() > timeoutS * 1000)
            loop.quit();
    });
    poll.start();
    loop.exec();
    // Counts the retries the log still holds when the run ends. Without the list widget the loop
    // does not run and the figure stays 0.
    for (int i = 0; log && i < log->count(); ++i)
        retries += log->item(i)->text().contains("timeout retry");
    const auto shown = [](qint64 ms) {
        return ms < 0 ? QString("not all (timeout)") : QString::number(double(ms) / 1000.0, 'f', 2) + " s";
    };
    std::printf("  Dante hub list %d/%d: %s after the window's start\n", nListed, want,
        qPrintable(shown(listed)));
    std::printf("  all Dante rows ready %d/%d: %s after the window's start\n", nReady, want,
        qPrintable(shown(ready)));
    std::printf("  Dante rows ready at each second: %s\n", qPrintable(timeline));
    std::printf("  discovery steps timed out: %d\n", retries);
    std::fflush(stdout);
    return 0;
}

int runIdle(QApplication &app, const QStringList &args)
{
    // At least 1 s, since the shares are divided by the time that passed; text that is no number
    // reads as 0 and becomes 1.
    const int seconds = args.isEmpty() ? 30 : std::max(1, args.at(0).toInt());
    chooseInterface();
    MainWindow window;
    if (!window.threads()->isReady())
        return 1;
    window.show();
    // Start-up work is over before the first reading, so it does not count as idle load.
    waitMs(3000);
    const auto before = sampleThreads();
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    // Measured rather than taken from the argument, because quit is handled by the event loop and
    // may come a little late.
    const double wallS = double(wall.elapsed()) / 1000.0;
    // Related to one core: two threads each busy for the whole time would show 200 %.
    const double share = 100.0 * (processCpuSeconds() - cpu0) / wallS;
    std::printf("idle: whole process over %.1f s with every worker running, no traffic: %.2f %% of "
                "one core (goal under 2 %%)\n",
        wallS, share);
    printThreads(before, sampleThreads(), wallS);
    std::fflush(stdout);
    return 0;
}

} // namespace

// Prepares what the shell expects from its own start, then picks the mode by the first argument
// and hands it the rest. Returns 2 for wrong usage; otherwise the mode's result is the exit code.
int main(int argc, char **argv)
{
    // Resources linked in from a static library are not registered by themselves; naming the set
    // here makes its images available.
    Q_INIT_RESOURCE(shell);
    // The type travels in signals, and Qt can queue an argument to another thread only if its type
    // is registered under the name the signal uses.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    // These attributes take effect only if they are set before the application object exists.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // This class instead of a plain QApplication is what makes the slow-event and paint figures
    // possible; StallMeter and runDiscovery look for it with dynamic_cast.
    TimedApplication app(argc, argv);
    QApplication::setStyle("fusion");
    // Set before a mode runs, because Qt derives the place of default settings and standard
    // folders from these names.
    QApplication::setOrganizationName("VelmarDude");
    QApplication::setApplicationName("Tavro Control Panel");
    answerEveryPrompt();
    // Taken from the application, which has removed the options meant for Qt itself; mid(1) drops
    // the program's name.
    QStringList args = app.arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if (mode == "startup") {
        chooseInterface();
        return runStartup(app);
    }
    if (mode == "rows")
        return runRows(app, args);
    if (mode == "discovery")
        return runDiscovery(app, args);
    // The lambda passes app along, as the helper knows just the window and the arguments.
    if (mode == "roundtrip")
        return withRoundTripWindow(args, "roundtrip",
            [&](MainWindow &w, const RoundTripArgs &a) { return runRoundTrip(app, w, a); });
    if (mode == "plugin")
        return withRoundTripWindow(args, "plugin",
            [&](MainWindow &w, const RoundTripArgs &a) { return runPluginRoundTrip(app, w, a); });
    if (mode == "idle")
        return runIdle(app, args);
    // Reached without a mode or with an unknown one; no window has been built and no setting
    // written by then.
    std::fprintf(stderr,
        "usage: bench_road startup | discovery AES CTRL DANTE GO_FILE [TIMEOUT_S] "
        "| roundtrip DEVICE ADDRESS [N] | plugin DEVICE ADDRESS [N [CONMON_DEVICE]] | idle [SECONDS] | rows DANTE [TIMEOUT_S]\n");
    return 2;
}
