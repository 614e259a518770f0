/*
 * Loads the files of the plugins folder through QPluginLoader, sorts the factories they provide
 * into maps, and answers which factory suits a device. A scan passes each valid instance through
 * loadPlugin to registerPlugin, which files it by its kind. findFactory then searches those maps
 * by model and firmware version, so it finds nothing until a scan or a direct registration has
 * run. The same maps feed the table of the about dialog.
 */
#include "PluginManager.h"
#include "WindowCentring.h"

#include "AboutPluginsDialog.h"
#include "InfoView.h"
#include "MainWindow.h"
#include "ShellPrompts.h"

#include <TavroPluginFactory.h>
#include <taDevices.h>

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QSplashScreen>
#include <QThread>

namespace {

// Slept after each file, loaded or not: 20 files add one second to the scan.
const int pauseBetweenFilesMs = 50;

// The minimum firmware as a packed number; false for a text of neither two nor three parts.
bool minimumVersion(const QString &text, quint32 &minimum)
{
    // Empty parts count, so "2." has two parts. An empty text has one part and is refused.
    const int parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts).size();
    if (parts == 3)
        minimum = taDevices::threePartVersion(text);
    else if (parts == 2)
        minimum = taDevices::twoPartVersion(text);
    else
        return false;
    return true;
}

} // namespace

PluginManager::PluginManager(QWidget *parent)
    : QObject(parent)
    , m_mainWindow(parent)
{
    m_aboutDialog = new AboutPluginsDialog(parent);
    // The log is wired up only here, so the main window's info view has to exist before this
    // object is made.
    if (auto *window = qobject_cast<MainWindow *>(parent)) {
        if (window->infoView())
            connect(this, &PluginManager::LogData, window->infoView(), &InfoView::addLine);
    }
}

PluginManager::~PluginManager()
{
    // The QPointer is null if the dialog has already been destroyed, which prevents a second
    // delete.
    if (m_aboutDialog) {
        m_aboutDialog->close();
        delete m_aboutDialog;
    }
    m_productIds.clear();
    m_modelIds.clear();
    m_applications.clear();
}

void PluginManager::scanPlugins()
{
    scanPluginFolder(QCoreApplication::applicationDirPath());
}

void PluginManager::scanPluginFolder(const QString &programDir)
{
    QDir dir(programDir);
    emit LogData("Scanning for plugins...");
    if (!dir.cd("plugins"))
        return;
    // Name order decides the order of registration, and with it which of two equal plug-ins is
    // preferred later.
    const QStringList files = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &fileName : files) {
        // The loader goes out of scope without unloading: the library stays for the whole run.
        QPluginLoader loader(dir.absoluteFilePath(fileName));
        // Loads the library if needed; null means it could not be loaded or holds no plug-in.
        QObject *instance = loader.instance();
        if (!instance) {
            emit LogData(
                QString("Error loading plugin [%1]: ").arg(fileName) + loader.errorString());
        } else if (!qobject_cast<TavroPluginFactory *>(instance)) {
            emit LogData(QString("Invalid Interface - loading plugin [%1]: ").arg(fileName)
                + loader.errorString());
        } else {
            if (tavroSplash)
                tavroSplash->showMessage(QString("Loading Plugin: %1").arg(fileName),
                    Qt::AlignHCenter | Qt::AlignBottom, Qt::black);
            // The scan blocks this thread, so pending events are handled here to let the splash
            // message appear. Other waiting events run too.
            QCoreApplication::processEvents();
            emit LogData("Registering plugin: " + fileName);
            loadPlugin(fileName, instance);
        }
        QThread::msleep(pauseBetweenFilesMs);
    }
}

void PluginManager::loadPlugin(QString fileName, QObject *root)
{
    if (auto *factory = qobject_cast<TavroPluginFactory *>(root))
        registerPlugin(fileName, factory);
}

// Kind 0 is filed under its product id and again under each of its model ids, where several
// plug-ins may share a key. Kind 1 is filed once under its plug-in name. Other kinds are ignored
// without a log line.
void PluginManager::registerPlugin(QString fileName, TavroPluginFactory *factory)
{
    if (!factory)
        return;
    const PluginEntry entry { fileName, factory };
    switch (factory->pluginKind()) {
    case 0:
        m_productIds.insert(factory->productId(), entry);
        for (const QString &model : factory->modelIds()) {
            m_modelIds.insert(model, entry);
            emit LogData("Plugin: (" + fileName + ") for Model Name: " + model
                + ", Successfully registered.");
        }
        break;
    case 1: {
        const QString name = factory->pluginName();
        // The first file to register a name keeps it. The later factory is deleted, so the caller
        // must not use its pointer after this call.
        if (m_applications.contains(name)) {
            emit LogData(
                "Plugin: (" + fileName + ", has already been registered under another filename.");
            delete factory;
        } else {
            m_applications.insert(name, entry);
            emit LogData("Plugin: (" + fileName + ", Successfully registered.");
        }
        break;
    }
    default:
        break;
    }
}

// Gathers the factories for the key, drops those whose minimum firmware is unreadable or above
// deviceVersion, and returns the one with the highest plug-in version, or null. deviceVersion must
// be packed the same way as the minimum it is compared with.
TavroPluginFactory *PluginManager::findFactory(
    quint32 deviceVersion, QString key, bool amongApplications) const
{
    QList<TavroPluginFactory *> candidates;
    if (amongApplications) {
        for (const PluginEntry &entry : m_applications) {
            const QStringList models = entry.factory->modelIds();
            // An application is matched by the first of its model ids only.
            if (!models.isEmpty() && models.first() == key)
                candidates << entry.factory;
        }
    } else {
        // Equal keys lie next to each other in the map, so the walk ends at the first different
        // key.
        for (auto it = m_modelIds.constFind(key); it != m_modelIds.cend() && it.key() == key; ++it)
            candidates << it.value().factory;
    }
    TavroPluginFactory *best = nullptr;
    quint32 bestVersion = 0;
    for (TavroPluginFactory *factory : candidates) {
        quint32 minimum = 0;
        if (!minimumVersion(factory->minMcuVersion(), minimum))
            continue;
        // A device exactly at the minimum passes: for packed version 10, minimums 8 and 10 stay
        // and 12 is dropped.
        if (deviceVersion < minimum)
            continue;
        const quint32 version = taDevices::twoPartVersion(factory->pluginVersion());
        // On a tie the earlier candidate stays: of 5, 7 and 7 the first 7 wins, which among
        // devices is the one registered last. A version of 0 is not chosen, as the search starts
        // from 0.
        if (version > bestVersion) {
            best = factory;
            bestVersion = version;
        }
    }
    return best;
}

TavroPluginFactory *PluginManager::appFactory(QString name) const
{
    // An unknown name yields a default entry, whose factory is null.
    return m_applications.value(name).factory;
}

QList<PluginEntry> PluginManager::deviceEntries() const
{
    // One entry per model id, so a plug-in serving three models is listed three times.
    return m_modelIds.values();
}

QList<PluginEntry> PluginManager::appEntries() const
{
    return m_applications.values();
}

void PluginManager::showAboutPlugins()
{
    if (!m_aboutDialog)
        return;
    // Both lists are added afresh on each call, so the old rows go first.
    m_aboutDialog->clearTable();
    m_aboutDialog->addEntries(deviceEntries());
    m_aboutDialog->addEntries(appEntries());
    m_aboutDialog->show();
    if (m_mainWindow)
        TavroWindows::centreOnWindow(m_aboutDialog, m_mainWindow);
    ShellPrompts::runDialog(*m_aboutDialog);
}

AboutPluginsDialog *PluginManager::aboutDialog() const
{
    return m_aboutDialog;
}
