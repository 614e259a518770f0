#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class AboutPluginsDialog;
class MainWindow;
class QWidget;
class TavroPluginFactory;

// One registry entry: the file the factory came from (name only) and the factory itself,
// which belongs to its loaded library.
struct PluginEntry
{
    QString fileName;
    TavroPluginFactory *factory = nullptr;
};

// Loads every file of the "plugins" folder once and answers which factory serves a model.
// Libraries are never unloaded, so the factories live until the process ends.
class PluginManager : public QObject
{
    Q_OBJECT
public:
    // The parent is the main window; its info view receives the log lines.
    explicit PluginManager(QWidget *parent);
    ~PluginManager() override;

    // Scans the "plugins" folder inside programDir (scanPlugins uses the program's own).
    void scanPluginFolder(const QString &programDir);
    void loadPlugin(QString fileName, QObject *root);
    void registerPlugin(QString fileName, TavroPluginFactory *factory);

    TavroPluginFactory *findFactory(
        quint32 deviceVersion, QString key, bool amongApplications) const;
    TavroPluginFactory *appFactory(QString name) const;
    QList<PluginEntry> deviceEntries() const;
    QList<PluginEntry> appEntries() const;

    AboutPluginsDialog *aboutDialog() const;

signals:
    void LogData(QString line);

public slots:
    void scanPlugins();
    void showAboutPlugins();

private:
    // QMultiMap keeps the entry inserted last first under its key.
    QMultiMap<QString, PluginEntry> m_productIds;
    QMultiMap<QString, PluginEntry> m_modelIds;
    QMap<QString, PluginEntry> m_applications;
    QPointer<AboutPluginsDialog> m_aboutDialog;
    QWidget *m_mainWindow;
};
