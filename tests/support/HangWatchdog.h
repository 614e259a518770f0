#pragma once

// Turns a hang of the GUI thread into a failure: a case that deadlocks cannot report through
// QTest, so a thread of its own ends the program with the case's name after the grace time.

#include <QByteArray>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

class HangWatchdog
{
public:
    HangWatchdog(int graceMs, QByteArray what)
        : m_what(std::move(what))
        , m_thread([this, graceMs] {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_done.wait_for(
                    lock, std::chrono::milliseconds(graceMs), [this] { return m_over; }))
                return;
            std::fprintf(stderr, "FAIL!  : hung for %d ms: %s\n", graceMs, m_what.constData());
            std::fflush(stderr);
            std::_Exit(1);
        })
    { }

    ~HangWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    QByteArray m_what;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_thread;
};

// What a modal box does to the code that raised it: a nested event loop, here running work
// (the calls a hub gets from its threads, sockets and timers meanwhile) and ending once it has
// run, or after maxMs.
inline void runNestedLoop(const std::function<void()> &work, int maxMs = 2000)
{
    QEventLoop loop;
    QTimer::singleShot(maxMs, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [&] {
        work();
        loop.quit();
    });
    loop.exec();
}
