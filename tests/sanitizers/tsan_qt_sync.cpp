// Linked ahead of Qt into every program and plug-in of a thread-sanitizer build.
//
// Qt is not instrumented: its mutex and semaphore wait on futexes the sanitizer does not see,
// and so does the lock under which it hands a posted event (a queued call, a deferred delete) to
// the receiving thread. Data guarded by them would look unguarded, so a real race could not be
// told from the noise. These definitions come first in the symbol lookup, so the calls that go
// through the PLT pass through them: our code's calls of Qt's exported functions, the entries of
// our classes' vtables that name a virtual of Qt's, and Qt's calls into GLib. Each tells the
// sanitizer of a hand-over Qt makes and calls Qt's own. Qt's calls inside its own library
// (built with -Bsymbolic-functions) stay as they are.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include "QtSignalSpyCallbacks.h"

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <unordered_map>

// In the sanitizer's run-time, not in GCC 12's header: the accesses of the calling thread are
// ignored between the two (a count), its allocations recorded as fresh memory.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void *, size_t), void (*freeHook)(const volatile void *));
// A read of size bytes at addr by the calling thread, as an instrumented access makes one.
extern "C" void __tsan_read_range(void *addr, unsigned long size);
// Whether a block is one of the allocator's, from its start, and its size.
extern "C" int __sanitizer_get_ownership(const volatile void *p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);
// The synchronisation of the calling thread (locks, atomics, one-time initialisations) is
// ignored between the two, also a count.
extern "C" void AnnotateIgnoreSyncBegin(const char *file, int line);
extern "C" void AnnotateIgnoreSyncEnd(const char *file, int line);

namespace {

// This file's own bookkeeping, unseen: every thread passes through it, so its lock (and the
// first call's lookup of each of Qt's entries) would order them all, one after another, and
// hide the races between them.
struct Unseen
{
    Unseen()
    {
        __tsan_ignore_thread_begin();
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
    }
    ~Unseen()
    {
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
        __tsan_ignore_thread_end();
    }
    Unseen(const Unseen &) = delete;
    Unseen &operator=(const Unseen &) = delete;
};

template <typename F>
F qtEntry(const char *symbol)
{
    void *f = dlsym(RTLD_NEXT, symbol);
    if (!f) {
        std::fprintf(stderr, "tsan_qt_sync: %s not found in Qt\n", symbol);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

template <typename T>
struct Identity
{
    using type = T;
};

// Qt's own entry, then an acquire on sync if it took the lock (always, for a void one).
template <typename... A>
bool acquireAfter(bool (*real)(A...), void *sync, typename Identity<A>::type... args)
{
    const bool taken = real(args...);
    if (taken)
        __tsan_acquire(sync);
    return taken;
}

template <typename... A>
void acquireAfter(void (*real)(A...), void *sync, typename Identity<A>::type... args)
{
    real(args...);
    __tsan_acquire(sync);
}

// A release on sync, then Qt's own entry.
template <typename... A>
void releaseBefore(void (*real)(A...), void *sync, typename Identity<A>::type... args)
{
    __tsan_release(sync);
    real(args...);
}

// Gives up the lock, waits in Qt, takes the lock again.
template <typename L, typename D>
bool waitReleasing(
    bool (*real)(QWaitCondition *, L *, D), QWaitCondition *cond, L *lock, D deadline)
{
    __tsan_release(lock);
    const bool woken = real(cond, lock, deadline);
    __tsan_acquire(lock);
    return woken;
}

} // namespace

#define QT_ENTRY(symbol, type)                                                                     \
    const auto real = [] {                                                                     \
        const Unseen unseen;                                                                   \
        static const auto entry = qtEntry<type>(symbol);                                       \
        return entry;                                                                          \
    }()

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    QT_ENTRY("_ZN6QMutex4lockEv", void (*)(QMutex *));
    acquireAfter(real, this, this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    QT_ENTRY("_ZN6QMutex7tryLockEi", bool (*)(QMutex *, int));
    return acquireAfter(real, this, this, timeout);
}

void QMutex::unlock() noexcept
{
    QT_ENTRY("_ZN6QMutex6unlockEv", void (*)(QMutex *));
    releaseBefore(real, this, this);
}

// The slow paths of QBasicMutex's inline lock and unlock; their fast paths are atomic
// operations on the mutex's first word, compiled into our code and so seen already.
void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    QT_ENTRY("_ZN11QBasicMutex12lockInternalEv", void (*)(QBasicMutex *));
    acquireAfter(real, this, this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    QT_ENTRY("_ZN11QBasicMutex12lockInternalEi", bool (*)(QBasicMutex *, int));
    return acquireAfter(real, this, this, timeout);
}

void QBasicMutex::unlockInternal() noexcept
{
    QT_ENTRY("_ZN11QBasicMutex14unlockInternalEv", void (*)(QBasicMutex *));
    releaseBefore(real, this, this);
}

// A reader's unlock releases as a writer's does: readers then look ordered among themselves,
// which hides nothing a reader may do.
void QReadWriteLock::lockForRead()
{
    QT_ENTRY("_ZN14QReadWriteLock11lockForReadEv", void (*)(QReadWriteLock *));
    acquireAfter(real, this, this);
}

bool QReadWriteLock::tryLockForRead()
{
    QT_ENTRY("_ZN14QReadWriteLock14tryLockForReadEv", bool (*)(QReadWriteLock *));
    return acquireAfter(real, this, this);
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    QT_ENTRY("_ZN14QReadWriteLock14tryLockForReadEi", bool (*)(QReadWriteLock *, int));
    return acquireAfter(real, this, this, timeout);
}

void QReadWriteLock::lockForWrite()
{
    QT_ENTRY("_ZN14QReadWriteLock12lockForWriteEv", void (*)(QReadWriteLock *));
    acquireAfter(real, this, this);
}

bool QReadWriteLock::tryLockForWrite()
{
    QT_ENTRY("_ZN14QReadWriteLock15tryLockForWriteEv", bool (*)(QReadWriteLock *));
    return acquireAfter(real, this, this);
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    QT_ENTRY("_ZN14QReadWriteLock15tryLockForWriteEi", bool (*)(QReadWriteLock *, int));
    return acquireAfter(real, this, this, timeout);
}

void QReadWriteLock::unlock()
{
    QT_ENTRY("_ZN14QReadWriteLock6unlockEv", void (*)(QReadWriteLock *));
    releaseBefore(real, this, this);
}

void QSemaphore::acquire(int n)
{
    QT_ENTRY("_ZN10QSemaphore7acquireEi", void (*)(QSemaphore *, int));
    acquireAfter(real, this, this, n);
}

bool QSemaphore::tryAcquire(int n)
{
    QT_ENTRY("_ZN10QSemaphore10tryAcquireEi", bool (*)(QSemaphore *, int));
    return acquireAfter(real, this, this, n);
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    QT_ENTRY("_ZN10QSemaphore10tryAcquireEii", bool (*)(QSemaphore *, int, int));
    return acquireAfter(real, this, this, n, timeout);
}

void QSemaphore::release(int n)
{
    QT_ENTRY("_ZN10QSemaphore7releaseEi", void (*)(QSemaphore *, int));
    releaseBefore(real, this, this, n);
}

// The condition itself is seen already: Qt builds it on the pthread condition the sanitizer
// intercepts. Only the lock given up and taken again inside Qt is not.
bool QWaitCondition::wait(QMutex *mutex, QDeadlineTimer deadline)
{
    QT_ENTRY("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer",
        bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer));
    return waitReleasing(real, this, mutex, deadline);
}

bool QWaitCondition::wait(QMutex *mutex, unsigned long time)
{
    QT_ENTRY("_ZN14QWaitCondition4waitEP6QMutexm",
        bool (*)(QWaitCondition *, QMutex *, unsigned long));
    return waitReleasing(real, this, mutex, time);
}

bool QWaitCondition::wait(QReadWriteLock *lock, QDeadlineTimer deadline)
{
    QT_ENTRY("_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer",
        bool (*)(QWaitCondition *, QReadWriteLock *, QDeadlineTimer));
    return waitReleasing(real, this, lock, deadline);
}

bool QWaitCondition::wait(QReadWriteLock *lock, unsigned long time)
{
    QT_ENTRY("_ZN14QWaitCondition4waitEP14QReadWriteLockm",
        bool (*)(QWaitCondition *, QReadWriteLock *, unsigned long));
    return waitReleasing(real, this, lock, time);
}

// Posted events. Qt hands an event posted to a thread over under that thread's post-list lock,
// unseen; each post then wakes the thread's GLib context through g_main_context_wakeup(), which
// Qt calls through the PLT. A release on the context there, and an acquire on the thread's own
// context before our code handles a posted event, stand for that lock: everything a thread did
// before it posted to another comes before what the other does with it. As the lock does, the
// acquire takes in every post made to the thread so far, not only the one it handles. A post
// whose event is taken before its poster has woken the thread (a thread already busy with its
// queue) would go unseen, and so would one to a thread that has no event dispatcher yet (a
// thread not yet at its loop, or one of another library's): Qt queues the event and wakes
// nothing. So each hand-over of ours is also released before Qt queues it, on a key only its
// delivery acquires: the emitted signal of its sender, the object a call by name or an event was
// posted to, an object deleteLater() was called on, a thread quit() or exit() was called on, a
// slot object handed to invokeMethod or a timer. Hand-overs made inside Qt (its own emits, its
// connection lists) are not ours and keep only the wake.
//
// While Qt queues a call or an event for another thread (the event, the copies of the
// arguments, the growth of the queue), it allocates and copies on its own account: that memory
// is Qt's until the receiver takes it out of the queue under the same unseen lock. The sanitizer
// ignores the accesses of such a stretch of Qt's (its allocations are recorded as fresh, not as
// this thread's writes); our slots that Qt runs at once inside it are watched again.

namespace {

void release(const void *key)
{
    __tsan_release(const_cast<void *>(key));
}

void acquire(const void *key)
{
    __tsan_acquire(const_cast<void *>(key));
}

struct ThreadQueue
{
    void *context = nullptr;
    QThread *thread = nullptr;
};

// The GLib context of the dispatcher Qt made for this thread, and the thread it serves.
thread_local ThreadQueue t_queue;

// What the current thread emits, or the hand-over it calls, while its own slots run at once.
thread_local const void *t_synchronous = nullptr;

// Inside a stretch of Qt's queueing whose accesses are ignored.
thread_local bool t_quiet = false;

struct Synchronous
{
    explicit Synchronous(const void *origin) : m_saved(t_synchronous) { t_synchronous = origin; }
    ~Synchronous() { t_synchronous = m_saved; }
    Synchronous(const Synchronous &) = delete;
    Synchronous &operator=(const Synchronous &) = delete;
    const void *m_saved;
};

// Qt's queueing: ignored when on.
struct Quiet
{
    explicit Quiet(bool on) : m_on(on), m_saved(t_quiet)
    {
        if (m_on) {
            __tsan_ignore_thread_begin();
            t_quiet = true;
        }
    }
    ~Quiet()
    {
        if (m_on) {
            __tsan_ignore_thread_end();
            t_quiet = m_saved;
        }
    }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;
    const bool m_on;
    const bool m_saved;
};

// Our slot run inside Qt's queueing: watched.
struct Watched
{
    Watched() : m_was(t_quiet)
    {
        if (m_was) {
            t_quiet = false;
            __tsan_ignore_thread_end();
        }
    }
    ~Watched()
    {
        if (m_was) {
            __tsan_ignore_thread_begin();
            t_quiet = true;
        }
    }
    Watched(const Watched &) = delete;
    Watched &operator=(const Watched &) = delete;
    const bool m_was;
};

bool queuedFromHere(const QObject *object, Qt::ConnectionType type)
{
    if (type == Qt::AutoConnection)
        return object && object->thread() != QThread::currentThread();
    return type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection;
}

// Qt keeps the private part of every object (its d_ptr) on the heap, made with the object and
// freed as it goes, wherever the object itself lives: the sanitizer forgets a key inside it as
// the block is freed, so an object made later at the same address inherits nothing.
const char *privateOf(const QObject *object)
{
    static_assert(sizeof(QObject) == 2 * sizeof(void *), "Qt 5's QObject: its vtable, its d_ptr");
    const Unseen unseen;
    const char *data;
    std::memcpy(&data, reinterpret_cast<const char *>(object) + sizeof(void *), sizeof data);
    return data;
}

// Released before Qt posts a call by name (invokeMethod()) or an event to the object, acquired
// as the object takes it. Qt wakes no thread for a post to one that has no event dispatcher yet
// (a worker just started, whose loop tests/plugins/Rondel/WorkerLoop.h waits for): the post is
// ordered before its delivery by this key alone.
const void *postedTo(const QObject *receiver)
{
    return receiver ? privateOf(receiver) + 1 : nullptr;
}

// The signals the bases of meta declare, as many as the index of its first as Qt counts signals
// (each class's count is the fourteenth word of its meta-object data).
int signalOffset(const QMetaObject *meta)
{
    int offset = 0;
    for (const QMetaObject *m = meta->superClass(); m; m = m->superClass())
        offset += int(m->d.data[13]);
    return offset;
}

// Every emit of ours releases on a key of its sender and signal, before Qt queues anything (a
// receiving thread may take the call before the poster's wake of it); a queued call from it
// acquires that key, and so takes in that signal's emits up to then, not the sender's others
// (nor a later emit's of the same signal: Qt's event does not tell them apart). The key lies in
// the sender's private block. The senders that emitted are kept by address, since a call's
// sender may be gone by the time the call is taken; each is forgotten as it goes (its
// destroyed() signal, below), and its calls still queued then acquire nothing of it.
struct Emitted
{
    const char *data = nullptr;
    unsigned keys = 0;
};

// Never destroyed: objects going at the program's exit still look in it.
struct Emitters
{
    std::mutex lock;
    std::unordered_map<const QObject *, Emitted> bySender;
};
Emitters *const g_emitters = new Emitters;

const void *keyOf(const Emitted &emitted, int signal)
{
    return emitted.data + 8 + unsigned(signal) % emitted.keys;
}

// The key of signal (Qt's index, counting signals only) of an emitting sender.
const void *emitKey(const QObject *sender, int signal)
{
    const char *const data = privateOf(sender);
    const Unseen unseen;
    const std::lock_guard<std::mutex> lock(g_emitters->lock);
    Emitted &emitted = g_emitters->bySender[sender];
    if (emitted.data != data) {
        // Past the block's first word, which a free acquires (noteFree, below).
        const std::size_t size = __sanitizer_get_ownership(data)
            ? __sanitizer_get_allocated_size(data) : 2 * sizeof(void *);
        emitted.data = data;
        emitted.keys = unsigned(std::min<std::size_t>(std::max<std::size_t>(size, 9) - 8, 56));
    }
    return keyOf(emitted, signal);
}

// The key a call queued from sender's signal acquires, or none once the sender is gone.
const void *deliveredKey(const QObject *sender, int signal)
{
    if (!sender || signal < 0)
        return nullptr;
    const Unseen unseen;
    const std::lock_guard<std::mutex> lock(g_emitters->lock);
    const auto found = g_emitters->bySender.find(sender);
    return found == g_emitters->bySender.end() ? nullptr : keyOf(found->second, signal);
}

// Qt tells the signal-spy callbacks of every emit, also of the destroyed() signal (index 0)
// every object emits as it goes.
void signalBegins(QObject *sender, int signal, void **)
{
    if (signal != 0)
        return;
    const Unseen unseen;
    const std::lock_guard<std::mutex> lock(g_emitters->lock);
    g_emitters->bySender.erase(sender);
}

// A slot connected by name that an emit runs at once is reached through no slot object of ours:
// Qt tells its signal-spy callbacks as it calls it and when it returns, and the slot is watched
// in between, as Watched does. Nested calls keep their states in bits, the innermost lowest.
thread_local unsigned t_slotDepth = 0;
thread_local std::uint64_t t_slotWasQuiet = 0;

void namedSlotBegins(QObject *, int, void **)
{
    if (t_slotDepth++ >= 64)
        return;
    t_slotWasQuiet = (t_slotWasQuiet << 1) | (t_quiet ? 1 : 0);
    if (t_quiet) {
        t_quiet = false;
        __tsan_ignore_thread_end();
    }
}

void namedSlotEnds(QObject *, int)
{
    if (t_slotDepth == 0 || --t_slotDepth >= 64)
        return;
    const bool wasQuiet = t_slotWasQuiet & 1;
    t_slotWasQuiet >>= 1;
    if (wasQuiet) {
        __tsan_ignore_thread_begin();
        t_quiet = true;
    }
}

void takePosted()
{
    if (t_queue.context)
        acquire(t_queue.context);
}

// The event's type, read before the acquire that orders it after its poster.
QEvent::Type typeOf(const QEvent *e)
{
    __tsan_ignore_thread_begin();
    const QEvent::Type type = e->type();
    __tsan_ignore_thread_end();
    return type;
}

bool postedKind(const QEvent *e)
{
    const QEvent::Type type = typeOf(e);
    return type == QEvent::MetaCall || type == QEvent::DeferredDelete || type >= QEvent::User;
}

// Released by deleteLater() on the object before Qt posts its deletion.
const void *doomed(const QObject *object)
{
    return reinterpret_cast<const char *>(object) + 3;
}

// Qt 5's QAbstractMetaCallEvent after its QEvent: the index of the signal (in the event's tail
// padding), then its sender; neither for a call by invokeMethod().
struct MetaCallEvent : QEvent
{
    int signal;
    const QObject *sender;
};
static_assert(sizeof(QEvent) == 24 && sizeof(MetaCallEvent) == 32, "Qt 5's QAbstractMetaCallEvent");

// A queued call, a deferred delete or an event of ours taken by receiver: what its poster
// released first. The event is read before the acquire that orders it after its poster.
void takeFromPosters(const QObject *receiver, const QEvent *e)
{
    const QEvent::Type type = typeOf(e);
    if (type == QEvent::DeferredDelete) {
        acquire(doomed(receiver));
    } else if (type == QEvent::MetaCall) {
        __tsan_ignore_thread_begin();
        const auto *call = static_cast<const MetaCallEvent *>(e);
        const QObject *const sender = call->sender;
        const int signal = call->signal;
        __tsan_ignore_thread_end();
        if (sender) {
            if (const void *key = deliveredKey(sender, signal))
                acquire(key);
        } else {
            acquire(postedTo(receiver));
        }
    } else {
        acquire(postedTo(receiver));
    }
}

// Released by quit() and exit() before Qt ends the thread's loop, acquired as exec() returns.
const void *quitOf(const QThread *thread)
{
    return reinterpret_cast<const char *>(thread) + 2;
}

// A thread that has finished is waited for: released as Qt deletes the thread's dispatcher,
// after the thread's last event, its deferred deletes and its thread-local data.
const void *endOf(const QThread *thread)
{
    return reinterpret_cast<const char *>(thread) + 1;
}

// The load address of the library that defines symbol, or none while none is loaded.
void *libraryOf(const char *symbol)
{
    Dl_info info {};
    void *const f = dlsym(RTLD_NEXT, symbol);
    return f && dladdr(f, &info) ? info.dli_fbase : nullptr;
}

bool calledFrom(void *returnAddress, void *library)
{
    Dl_info info {};
    return library && dladdr(returnAddress, &info) && info.dli_fbase == library;
}

bool calledFromQtCore(void *returnAddress)
{
    const Unseen unseen;
    static void *const qtCore = libraryOf("_ZN7QObject5eventEP6QEvent");
    return calledFrom(returnAddress, qtCore);
}

// Qt Gui may come with a plug-in, after the first question.
bool calledFromQtGui(void *returnAddress)
{
    const Unseen unseen;
    static std::atomic<void *> qtGui { nullptr };
    if (!qtGui.load())
        qtGui.store(libraryOf("_ZN6QImageC1Ev"));
    return calledFrom(returnAddress, qtGui.load());
}

// The class that declares a signal named as connect() has it (a pointer to its member function),
// and the signal's index among that class's own.
struct DeclaredSignal
{
    const QMetaObject *meta = nullptr;
    int local = -1;
    // Qt's index of the signal, counting signals only, or none.
    int index() const { return meta ? signalOffset(meta) + local : -1; }
};

DeclaredSignal declaredSignal(const QMetaObject *meta, void **signal)
{
    int index = -1;
    void *args[] = { &index, signal };
    for (; meta && signal; meta = meta->superClass()) {
        meta->static_metacall(QMetaObject::IndexOfMethod, 0, args);
        if (index >= 0)
            return { meta, index };
    }
    return {};
}

// The arguments of a signal, a bit for each from bit 1, whose types Qt copies and destroys
// inside itself, keeping the value in an implicitly shared block: the pointer to the block is
// the value's first word, the block's count its own first word (see noteFree, below).
std::uint32_t sharedArguments(const DeclaredSignal &signal)
{
    if (!signal.meta)
        return 0;
    const QMetaObject *const meta = signal.meta;
    const int index = signal.local;
    // By name: a type's number would be looked up in Qt's type registry, under a lock of its own
    // whose waits the sanitizer sees only in part.
    static const char *const kShared[] = { "QString", "QByteArray", "QStringList",
        "QByteArrayList", "QVariantList", "QVariantMap", "QVariantHash" };
    const QList<QByteArray> types = meta->method(meta->methodOffset() + index).parameterTypes();
    std::uint32_t shared = 0;
    for (int i = 0; i < types.size() && i < 31; ++i) {
        for (const char *name : kShared) {
            if (types.at(i) == name)
                shared |= 1u << (i + 1);
        }
    }
    return shared;
}

// The size of each argument of a signal, looked up unseen in Qt's type registry (its lock is
// Qt's own), once a signal; a type not registered yet has none and is looked up again on the
// signal's next emits, up to a point.
struct ArgumentSizes
{
    int count = 0;
    bool complete = false;
    int looks = 0;
    std::array<int, 16> sizes {};
};

// Never destroyed, as the emitters.
struct KnownArguments
{
    std::mutex lock;
    std::map<std::pair<const QMetaObject *, int>, ArgumentSizes> bySignal;
};
KnownArguments *const g_arguments = new KnownArguments;

int sizeOfType(int type)
{
    return type == QMetaType::UnknownType ? 0 : QMetaType::sizeOf(type);
}

ArgumentSizes argumentSizes(const QMetaObject *meta, int local)
{
    const Unseen unseen;
    const std::lock_guard<std::mutex> lock(g_arguments->lock);
    ArgumentSizes &known = g_arguments->bySignal[{ meta, local }];
    if (!known.complete && known.looks < 64) {
        ++known.looks;
        const QMetaMethod method = meta->method(meta->methodOffset() + local);
        known.count = std::min(method.parameterCount(), int(known.sizes.size()));
        known.complete = true;
        for (int i = 0; i < known.count; ++i) {
            known.sizes[i] = sizeOfType(method.parameterType(i));
            known.complete = known.complete && known.sizes[i] > 0;
        }
    }
    return known;
}

// Each argument of an emit read, as Qt's copy of it for a queued call reads it.
void readArguments(const QMetaObject *meta, int local, void **argv)
{
    if (!argv)
        return;
    const ArgumentSizes known = argumentSizes(meta, local);
    for (int i = 0; i < known.count; ++i) {
        if (known.sizes[i] > 0 && argv[i + 1])
            __tsan_read_range(argv[i + 1], known.sizes[i]);
    }
}

// The same for the arguments of a call queued by name, sized by their types' names.
void readArguments(std::initializer_list<const QGenericArgument *> arguments)
{
    for (const QGenericArgument *argument : arguments) {
        if (!argument->data() || !argument->name())
            continue;
        int size;
        {
            const Unseen unseen;
            size = sizeOfType(QMetaType::type(argument->name()));
        }
        if (size > 0)
            __tsan_read_range(argument->data(), size);
    }
}

// Stands in for a slot object our code hands to Qt: a connection's, or a call or timer Qt runs
// later, maybe on another thread. Qt takes references on it from any thread and drops the last
// one anywhere, on atomics the sanitizer does not see.
class HandedSlot : public QtPrivate::QSlotObjectBase
{
public:
    // origin: the sender of a connection, or none for a one-time hand-over; signal: Qt's index
    // of the connection's signal; shared: its arguments kept in shared blocks (sharedArguments).
    HandedSlot(QtPrivate::QSlotObjectBase *inner, const QObject *origin, int signal = -1,
        std::uint32_t shared = 0)
        : QSlotObjectBase(&impl)
        , m_inner(inner)
        , m_origin(origin ? static_cast<const void *>(origin) : this)
        , m_sender(origin)
        , m_signal(signal)
        , m_once(!origin)
        , m_shared(shared)
    {
        release(made());
    }

    // After a blocking call returns to its caller.
    void acquireCalls() { acquire(this); }

private:
    // Released where it was made (a hand-over: just before Qt has it), acquired wherever it is
    // used; released after each call, acquired where it goes.
    const void *made() const { return reinterpret_cast<const char *>(this) + 1; }

    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **args, bool *ret)
    {
        auto *self = static_cast<HandedSlot *>(base);
        const Watched watched;
        acquire(self->made());
        switch (which) {
        case Destroy:
            acquire(self);
            self->m_inner->destroyIfLastRef();
            delete self;
            break;
        case Call:
            // A connection's slot not run inside our emit was queued: its arguments and the
            // emitter's work came through the receiving thread's queue. A one-time hand-over
            // has its own order already.
            if (!self->m_once && t_synchronous != self->m_origin) {
                if (const void *key = deliveredKey(self->m_sender, self->m_signal))
                    acquire(key);
                takePosted();
                self->m_inner->call(receiver, args);
                self->releaseCopies(args);
            } else {
                self->m_inner->call(receiver, args);
            }
            release(self);
            break;
        case Compare:
            *ret = self->m_inner->compare(args);
            break;
        }
    }

    // Qt drops the queued copies of the arguments after the call, unseen: what the slot read of
    // a shared value comes before the free of its block by the thread that drops it last.
    void releaseCopies(void **args) const
    {
        for (int i = 1; i < 32; ++i) {
            if (m_shared & (1u << i))
                release(*static_cast<void *const *>(args[i]));
        }
    }

    QtPrivate::QSlotObjectBase *const m_inner;
    const void *const m_origin;
    const QObject *const m_sender;
    const int m_signal;
    const bool m_once;
    const std::uint32_t m_shared;
};

} // namespace

// Qt's X11 platform reads the X server's events on a thread of its own (QXcbEventQueue) that runs
// only Qt's and libxcb's code: it waits for each event (allocated by libxcb), queues it in a
// node of its own and hands both to the main thread through Qt's atomics, unseen; the main thread
// frees them. From the thread's first wait on, its accesses are ignored (what it allocates is
// fresh memory to the thread that frees it); its locks are still seen.
namespace {

struct IgnoredThread
{
    bool on = false;
    // Ends before the sanitizer's own end of the thread, which fails a thread ended ignoring.
    ~IgnoredThread()
    {
        if (on)
            __tsan_ignore_thread_end();
    }
};

thread_local IgnoredThread t_xcbReader;

bool onXcbReader()
{
    const Unseen unseen;
    const QThread *thread = QThread::currentThread();
    return thread && std::strcmp(thread->metaObject()->className(), "QXcbEventQueue") == 0;
}

} // namespace

// libxcb comes with Qt's platform plug-in, loaded on its own: looked up there.
extern "C" void *xcb_wait_for_event(void *connection)
{
    using Wait = void *(*)(void *);
    static const Wait real = [] {
        const Unseen unseen;
        void *xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        void *f = xcb ? dlsym(xcb, "xcb_wait_for_event") : nullptr;
        if (!f) {
            std::fprintf(stderr, "tsan_qt_sync: xcb_wait_for_event not found in libxcb\n");
            std::abort();
        }
        return reinterpret_cast<Wait>(f);
    }();
    if (!t_xcbReader.on && onXcbReader()) {
        t_xcbReader.on = true;
        __tsan_ignore_thread_begin();
    }
    return real(connection);
}

// Qt Gui splits a large image conversion or smooth scale over the global pool and waits for
// every piece on a semaphore. The pool hands each piece to its thread through a queue under
// Qt Core's own lock, unseen, so each piece's first touch of the pool's queue and of the image
// looked like a race. Pieces started from Qt Gui run on the calling thread here: the same work
// in one of the orders Qt allows, and the caller's wait then passes at once. Our own code does
// not use the pool; other callers keep it.
void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    QT_ENTRY("_ZN11QThreadPool5startESt8functionIFvvEEi",
        void (*)(QThreadPool *, std::function<void()>, int));
    if (calledFromQtGui(__builtin_return_address(0))) {
        functionToRun();
        return;
    }
    real(this, std::move(functionToRun), priority);
}

// Made by its thread before it pushed it (born, below).
const void *bornOf(const void *context)
{
    return static_cast<const char *>(context) + 1;
}

// Released again after GLib's wake, whose reads of the context (its wake-up descriptor) the
// woken thread's teardown follows. The wake writes to a descriptor its thread made: after it.
extern "C" void g_main_context_wakeup(void *context)
{
    QT_ENTRY("g_main_context_wakeup", void (*)(void *));
    acquire(bornOf(context));
    release(context);
    real(context);
    release(context);
}

// Qt's GLib dispatcher makes its context the thread's default as it starts and gives it up as
// it goes; other libraries' pushes (GIO's worker threads) are not Qt's and are left alone.
extern "C" void g_main_context_push_thread_default(void *context)
{
    QT_ENTRY("g_main_context_push_thread_default", void (*)(void *));
    if (!t_queue.context && calledFromQtCore(__builtin_return_address(0))) {
        t_queue = { context, QThread::currentThread() };
        release(bornOf(context));
    }
    real(context);
}

extern "C" void g_main_context_pop_thread_default(void *context)
{
    QT_ENTRY("g_main_context_pop_thread_default", void (*)(void *));
    if (context && context == t_queue.context && calledFromQtCore(__builtin_return_address(0))) {
        release(endOf(t_queue.thread));
        t_queue = {};
    }
    real(context);
}

// Reached through the vtables that name it from outside Qt Core: our classes', and Qt's other
// libraries' (Qt Core's own classes call their own).
bool QObject::event(QEvent *e)
{
    QT_ENTRY("_ZN7QObject5eventEP6QEvent", bool (*)(QObject *, QEvent *));
    if (postedKind(e)) {
        takeFromPosters(this, e);
        takePosted();
    }
    return real(this, e);
}

bool QThread::event(QEvent *e)
{
    QT_ENTRY("_ZN7QThread5eventEP6QEvent", bool (*)(QThread *, QEvent *));
    if (postedKind(e)) {
        takeFromPosters(this, e);
        takePosted();
    }
    return real(this, e);
}

// quit() and exit() wake the loop through its context.
int QThread::exec()
{
    QT_ENTRY("_ZN7QThread4execEv", int (*)(QThread *));
    const int code = real(this);
    acquire(quitOf(this));
    takePosted();
    return code;
}

void QThread::exit(int returnCode)
{
    QT_ENTRY("_ZN7QThread4exitEi", void (*)(QThread *, int));
    release(quitOf(this));
    real(this, returnCode);
}

void QThread::quit()
{
    QT_ENTRY("_ZN7QThread4quitEv", void (*)(QThread *));
    release(quitOf(this));
    real(this);
}

int QEventLoop::exec(ProcessEventsFlags flags)
{
    QT_ENTRY("_ZN10QEventLoop4execE6QFlagsINS_17ProcessEventsFlagEE",
        int (*)(QEventLoop *, ProcessEventsFlags));
    const int code = real(this, flags);
    takePosted();
    return code;
}

bool QThread::wait(QDeadlineTimer deadline)
{
    QT_ENTRY("_ZN7QThread4waitE14QDeadlineTimer", bool (*)(QThread *, QDeadlineTimer));
    const bool ended = real(this, deadline);
    if (ended)
        acquire(endOf(this));
    return ended;
}

bool QThread::wait(unsigned long time)
{
    QT_ENTRY("_ZN7QThread4waitEm", bool (*)(QThread *, unsigned long));
    const bool ended = real(this, time);
    if (ended)
        acquire(endOf(this));
    return ended;
}

bool QThread::isFinished() const
{
    QT_ENTRY("_ZNK7QThread10isFinishedEv", bool (*)(const QThread *));
    const bool ended = real(this);
    if (ended)
        acquire(endOf(this));
    return ended;
}

// Qt Core's signal-spy callbacks (QtSignalSpyCallbacks.h): ours forget the senders that go and
// watch the slots connected by name; a set registered by another (QtTest's -vs) is called from
// ours, which stay. Should Qt's set be found to be another's all the same, the run ends, saying
// so: such slots would go unwatched.
namespace {

std::atomic<QSignalSpyCallbackSet *> g_chained { nullptr };

void chainedSignalBegins(QObject *caller, int index, void **argv)
{
    signalBegins(caller, index, argv);
    const QSignalSpyCallbackSet *other = g_chained.load();
    if (other && other->signal_begin_callback)
        other->signal_begin_callback(caller, index, argv);
}

void chainedSlotBegins(QObject *caller, int index, void **argv)
{
    namedSlotBegins(caller, index, argv);
    const QSignalSpyCallbackSet *other = g_chained.load();
    if (other && other->slot_begin_callback)
        other->slot_begin_callback(caller, index, argv);
}

void chainedSignalEnds(QObject *caller, int index)
{
    const QSignalSpyCallbackSet *other = g_chained.load();
    if (other && other->signal_end_callback)
        other->signal_end_callback(caller, index);
}

void chainedSlotEnds(QObject *caller, int index)
{
    const QSignalSpyCallbackSet *other = g_chained.load();
    if (other && other->slot_end_callback)
        other->slot_end_callback(caller, index);
    namedSlotEnds(caller, index);
}

QSignalSpyCallbackSet g_namedSlotCallbacks {
    &signalBegins, &namedSlotBegins, nullptr, &namedSlotEnds
};
QSignalSpyCallbackSet g_chainingCallbacks {
    &chainedSignalBegins, &chainedSlotBegins, &chainedSignalEnds, &chainedSlotEnds
};

using RegisterCallbacks = void (*)(QSignalSpyCallbackSet *);

RegisterCallbacks registerInQt()
{
    const Unseen unseen;
    static const auto entry = qtEntry<RegisterCallbacks>(
        "_Z32qt_register_signal_spy_callbacksP21QSignalSpyCallbackSet");
    return entry;
}

const bool g_namedSlotsWatched = [] {
    registerInQt()(&g_namedSlotCallbacks);
    return true;
}();

void checkSpyCallbacks()
{
    const QSignalSpyCallbackSet *const current = qt_signal_spy_callback_set.loadRelaxed();
    if (current == &g_namedSlotCallbacks || current == &g_chainingCallbacks)
        return;
    std::fprintf(stderr,
        "tsan_qt_sync: Qt's signal-spy callbacks are no longer this model's (%p set "
        "elsewhere): slots connected by name and run at once would go unwatched\n",
        static_cast<const void *>(current));
    std::abort();
}

} // namespace

void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callbacks)
{
    const RegisterCallbacks real = registerInQt();
    if (callbacks == &g_namedSlotCallbacks || callbacks == &g_chainingCallbacks) {
        real(callbacks);
        return;
    }
    g_chained.store(callbacks);
    real(callbacks ? &g_chainingCallbacks : &g_namedSlotCallbacks);
}

// Slots our emit runs at once are ours to order, and watched (through a slot object of ours or
// the signal-spy callbacks); the rest were queued, their arguments copied inside Qt's stretch:
// read first, as Qt's copy reads them.
void QMetaObject::activate(QObject *sender, const QMetaObject *m, int localSignalIndex, void **argv)
{
    QT_ENTRY("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv",
        void (*)(QObject *, const QMetaObject *, int, void **));
    checkSpyCallbacks();
    release(emitKey(sender, signalOffset(m) + localSignalIndex));
    readArguments(m, localSignalIndex, argv);
    const Synchronous emitting(sender);
    const Quiet queueing(true);
    real(sender, m, localSignalIndex, argv);
}

QMetaObject::Connection QObject::connectImpl(const QObject *sender, void **signal,
    const QObject *receiver, void **slotPtr, QtPrivate::QSlotObjectBase *slot,
    Qt::ConnectionType type, const int *types, const QMetaObject *senderMetaObject)
{
    QT_ENTRY("_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14"
             "ConnectionTypeEPKiPK11QMetaObject",
        QMetaObject::Connection (*)(const QObject *, void **, const QObject *, void **,
            QtPrivate::QSlotObjectBase *, Qt::ConnectionType, const int *, const QMetaObject *));
    HandedSlot *handed = nullptr;
    if (slot) {
        const DeclaredSignal declared = declaredSignal(senderMetaObject, signal);
        handed = new HandedSlot(slot, sender, declared.index(), sharedArguments(declared));
    }
    return real(sender, signal, receiver, slotPtr, handed, type, types, senderMetaObject);
}

bool QMetaObject::invokeMethodImpl(
    QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type, void *ret)
{
    QT_ENTRY("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
             "ConnectionTypeEPv",
        bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *));
    auto *handed = new HandedSlot(slot, nullptr);
    // Held past Qt's own release, so a blocking call's work can be acquired on it here.
    handed->ref();
    bool invoked;
    {
        const Synchronous calling(handed);
        const Quiet queueing(queuedFromHere(object, type));
        invoked = real(object, handed, type, ret);
    }
    if (type == Qt::BlockingQueuedConnection)
        handed->acquireCalls();
    handed->destroyIfLastRef();
    return invoked;
}

bool QMetaObject::invokeMethod(QObject *object, const char *member, Qt::ConnectionType type,
    QGenericReturnArgument ret, QGenericArgument a0, QGenericArgument a1, QGenericArgument a2,
    QGenericArgument a3, QGenericArgument a4, QGenericArgument a5, QGenericArgument a6,
    QGenericArgument a7, QGenericArgument a8, QGenericArgument a9)
{
    QT_ENTRY("_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturn"
             "Argument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_",
        bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument,
            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
            QGenericArgument, QGenericArgument));
    const bool queued = queuedFromHere(object, type);
    if (queued && object) {
        release(postedTo(object));
        readArguments({ &a0, &a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9 });
    }
    const Quiet queueing(queued);
    return real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    QT_ENTRY("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi",
        void (*)(QObject *, QEvent *, int));
    if (receiver)
        release(postedTo(receiver));
    const Quiet queueing(true);
    real(receiver, event, priority);
}

void QObject::deleteLater()
{
    QT_ENTRY("_ZN7QObject11deleteLaterEv", void (*)(QObject *));
    release(doomed(this));
    const Quiet queueing(true);
    real(this);
}

void QTimer::singleShotImpl(
    int msec, Qt::TimerType timerType, const QObject *receiver, QtPrivate::QSlotObjectBase *slot)
{
    QT_ENTRY("_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE",
        void (*)(int, Qt::TimerType, const QObject *, QtPrivate::QSlotObjectBase *));
    auto *handed = new HandedSlot(slot, nullptr);
    const Quiet queueing(true);
    real(msec, timerType, receiver, handed);
}

// Implicitly shared data (a string's, a list's, a variant's) is freed by whichever thread drops
// the last reference, often inside Qt, whose atomic drop of the count the sanitizer does not
// see: it sees only the other threads' drops, on the block's first word, and would take the
// free for a race with them. The count orders the free after every drop, so the free acquires
// what was released on the block's first word. A block without atomics there has nothing to
// acquire.
namespace {

void noteMalloc(const volatile void *, size_t) { }

void noteFree(const volatile void *block)
{
    acquire(const_cast<const void *>(block));
}

const int g_hooks = __sanitizer_install_malloc_and_free_hooks(&noteMalloc, &noteFree);

} // namespace
