#pragma once

#include <QWidget>

class QListWidget;

// Collects the program's log lines in the info page's list while it is enabled.
class InfoView : public QWidget
{
    Q_OBJECT
public:
    explicit InfoView(QWidget *parent = nullptr);

    void setListWidget(QListWidget *list) { m_list = list; }
    QListWidget *listWidget() const { return m_list; }

    // Writes every line, each ending in a line feed, as Latin-1; false when the file cannot
    // be opened.
    bool writeLog(const QString &fileName) const;
    static QString withLogExtension(const QString &fileName);

public slots:
    void addLine(QString text);
    void clearLog();
    void saveLog();

private:
    QListWidget *m_list = nullptr;
};
