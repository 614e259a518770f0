#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// Test aid: with TAVRO_TREE_DUMP naming a file, writes the device trees' top-level
// rows (as the views show them) to that file whenever FILE.req appears, with the worst lateness
// of a 10 ms GUI-thread timer since the last dump and the worst part of a late tick the GUI
// thread itself spent outside its event loop's poll or waiting for a CPU (the rest is the
// machine waking the thread late). Read-only towards the trees.
class TreeDump : public QObject
{
    Q_OBJECT
public:
    TreeDump(QWidget *window, const QString &path);
    ~TreeDump() override;

private:
    void tick();
    void write();
    qint64 threadBusyNs(qint64 now) const;

    QWidget *m_window;
    QString m_path;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_worstAt = 0; // ms since the epoch when the late tick came
    int m_schedstat = -1; // this thread's scheduler figures
    qint64 m_lastBusy = 0;
    qint64 m_worstOwn = 0;
    qint64 m_worstOwnAt = 0;
    int m_ticks = 0;
};
