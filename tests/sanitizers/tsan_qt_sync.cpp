// Linked ahead of Qt into every program and plug-in of a thread-sanitizer build.
//
// Qt is not instrumented, and its mutex and semaphore wait on futexes the sanitizer does not
// see: data guarded by a QMutex, QRecursiveMutex, QReadWriteLock or QSemaphore would look
// unguarded, so a real race could not be told from the noise. These definitions come first in
// the symbol lookup, so our code's calls of Qt's out-of-line lock entry points pass through
// them: each tells the sanitizer of the hand-over (release before the unlock, acquire after the
// lock) and calls Qt's own. Qt's calls inside its own library stay as they are.

#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

namespace {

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

#define QT_ENTRY(symbol, type) static const auto real = qtEntry<type>(symbol)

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
