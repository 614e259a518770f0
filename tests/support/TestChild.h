#pragma once

// A helper process of a test (a simulator, a peer). It ends with the test, also when the test
// crashes, and it never holds the test's own output: the runner reads that output through a
// pipe until every writer has closed it, so a helper that outlived a crash would keep the run
// waiting until its time-out. What the helper prints goes to a file of its own and reaches the
// test's log when the helper is stopped.

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

class TestChild : public QProcess
{
public:
    ~TestChild() override { stop(); }

    // Where its standard output and error go (truncated at each start).
    void setOutputFile(const QString &path)
    {
        m_output = path;
        setProcessChannelMode(QProcess::MergedChannels);
        setStandardOutputFile(path, QIODevice::Truncate);
    }

    // Asks it to end, kills it after 5 s, and copies what it printed to the test's log.
    void stop()
    {
        if (state() != QProcess::NotRunning) {
            terminate();
            if (!waitForFinished(5000)) {
                kill();
                waitForFinished(2000);
            }
        }
        relayOutput();
    }

protected:
    void setupChildProcess() override
    {
        // The signal comes when the thread that started it ends; a parent gone before this
        // line was reached is seen by the changed parent id.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != m_parent)
            ::_exit(127);
    }

private:
    void relayOutput()
    {
        QFile file(m_output);
        if (m_output.isEmpty() || !file.open(QIODevice::ReadOnly))
            return;
        const QByteArray text = file.readAll();
        file.close();
        file.remove();
        if (!text.isEmpty())
            std::fprintf(stderr, "%s:\n%s%s", qPrintable(QFileInfo(m_output).fileName()), text.constData(),
                text.endsWith('\n') ? "" : "\n");
    }

    const pid_t m_parent = ::getpid();
    QString m_output;
};
