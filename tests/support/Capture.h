#ifndef TESTS_SUPPORT_CAPTURE_H
#define TESTS_SUPPORT_CAPTURE_H

#include <QFileInfo>
#include <QProcess>
#include <QTest>

// Starts tshark writing to file and returns once it captures (it writes the file's header
// then), so nothing sent after this call is missed on a loaded machine.
inline bool startCapture(QProcess &tshark, const QStringList &arguments, const QString &file, int timeoutMs = 60000)
{
    tshark.start("tshark", arguments + QStringList { "-w", file });
    if (!tshark.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (QFileInfo(file).size() == 0) {
        if (deadline.hasExpired() || tshark.state() != QProcess::Running)
            return false;
        QTest::qWait(50);
    }
    return true;
}

#endif
