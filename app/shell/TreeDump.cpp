#include "TreeDump.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QSaveFile>
#include <QTreeView>
#include <QWidget>

TreeDump::TreeDump(QWidget *window, const QString &path)
    : QObject(window), m_window(window), m_path(path)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &TreeDump::tick);
    m_clock.start();
    m_timer.start();
}

void TreeDump::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    if (m_last > 0 && now - m_last - 10000000LL > m_worst) {
        m_worst = now - m_last - 10000000LL;
        m_worstAt = QDateTime::currentMSecsSinceEpoch();
    }
    m_last = now;
    // The request file is looked for every 250 ms.
    if (++m_ticks % 25 == 0 && QFile::exists(m_path + ".req")) {
        QFile::remove(m_path + ".req");
        write();
        m_last = m_clock.nsecsElapsed(); // the dump itself is not a stall of the program
    }
}

void TreeDump::write()
{
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    QByteArray text = "stall\t" + QByteArray::number(double(m_worst) / 1e6, 'f', 1) + '\t'
        + QByteArray::number(m_worstAt) + "\n";
    m_worst = 0;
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
    out.write(text);
    out.commit();
}
