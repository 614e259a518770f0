/*
 * Stamps log lines with the local time, holds them in a list widget supplied from outside and
 * saves that list as text. The list is the only store, so clearing it loses the lines.
 */
#include "InfoView.h"

#include "ShellPrompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QStandardPaths>

InfoView::InfoView(QWidget *parent)
    : QWidget(parent)
{ }

void InfoView::addLine(QString text)
{
    // Lines that arrive while the view is disabled or has no list are dropped, not queued.
    if (!isEnabled() || !m_list)
        return;
    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss");
    m_list->addItem("[" + stamp + "] - " + text);
}

void InfoView::clearLog()
{
    if (m_list)
        m_list->clear();
}

QString InfoView::withLogExtension(const QString &fileName)
{
    return fileName.endsWith(".log") ? fileName : fileName + ".log";
}

bool InfoView::writeLog(const QString &fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // Without a list the file is still created or emptied, and the result is true.
    if (m_list) {
        for (int i = 0; i < m_list->count(); ++i)
            file.write((m_list->item(i)->text() + "\n").toLatin1());
    }
    file.close();
    return true;
}

void InfoView::saveLog()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder need not exist yet, so it is made before the chooser starts in it.
    QDir().mkpath(folder);
    const QString name = ShellPrompts::saveFileName(
        "Open Info Logs", folder + "/Tavro_2.0_Info", "Info Logs (*.log)");
    if (name.isEmpty())
        return;
    writeLog(withLogExtension(name));
}
