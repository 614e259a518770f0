#pragma once

// The host side of a panel's end-to-end suite run by tavro_e2e_sim_test: the simulator's logs
// and control sockets, and the program's settings pointed at a test home on the test network.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

#include "ShellHome.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DanteModule.h"
#include "DevDisco.h"
#include "MainWindow.h"
#include "ShellPlatform.h"
#include "ShellPrompts.h"
#include "TavroPlugin.h"
#include "TavroThreads.h"

struct E2eHost
{
    QString hostLog = qEnvironmentVariable("E2E_HOST_LOG");
    QString hostControl = qEnvironmentVariable("E2E_HOST_CONTROL");
    QString deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    QString deviceControl = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    int interfaceIndex = QNetworkInterface::interfaceFromName("tvh0").index();

    bool inTestNetwork() const { return !hostLog.isEmpty() && interfaceIndex > 0; }

    // Settings and data under home, the test network's interface chosen; a box the host raises
    // is answered with its default and logged.
    void prepare(const QString &home) const
    {
        useTemporaryHome(home);
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", interfaceIndex);
        ShellPrompts::runBox = [](QMessageBox &box) {
            qWarning("box: %s: %s", qPrintable(box.windowTitle()), qPrintable(box.text()));
            return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
        };
    }
};

// A message box that no answerer of the suite takes (a plug-in's reply time-out on a busy
// machine, for one) would hold the suite in its modal loop until the test's time-out: after a
// grace time it is logged and answered with its default button, so the case fails or goes on.
class StrayBoxGuard : public QObject
{
public:
    explicit StrayBoxGuard(int graceMs)
        : QObject(qApp)
        , m_grace(graceMs)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(200);
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box != m_box) {
            m_box = box;
            m_open.start();
            return;
        }
        if (!box || m_open.elapsed() < m_grace)
            return;
        qWarning("box left open, answered with its default button: %s: %s",
            qPrintable(box->windowTitle()), qPrintable(box->text()));
        m_box = nullptr;
        if (QAbstractButton *button = box->defaultButton())
            button->click();
        else
            box->reject();
    }

    QTimer m_poll;
    QElapsedTimer m_open;
    QPointer<QMessageBox> m_box;
    int m_grace;
};

// The prepared host's main window, made and shown; false when the test does not run in the
// test network.
inline bool startE2EHost(const QString &home, std::unique_ptr<MainWindow> &window)
{
    const E2eHost host;
    if (!host.inTestNetwork())
        return false;
    host.prepare(home);
    static StrayBoxGuard *guard = new StrayBoxGuard(15000);
    Q_UNUSED(guard);
    window = std::make_unique<MainWindow>();
    window->show();
    return true;
}

// The Dante hub's record of that name, null when none.
inline DanteDevice *danteRecord(MainWindow *window, const QString &name)
{
    return window->threads()->getDanteModule()->getDanteDevices()->findByName(name);
}

// True once the Dante record of that name has been found and fully discovered.
inline bool danteDiscoveryDone(MainWindow *window, const QString &name)
{
    DanteDevice *dev = danteRecord(window, name);
    return dev && dev->discoveryMachine() && dev->discoveryMachine()->state() == DevDisco::StateDone;
}

// Closes the open plug-in and opens the Dante device of that name as its double click does; the
// plug-in once its window is there (10 s at most), else null.
inline TavroPlugin *openFromDanteTree(MainWindow *window, const QString &name)
{
    if (window->openPlugin())
        window->closeOpenPlugin();
    window->handleDevTreeItemDblClick(name);
    const bool opened = QTest::qWaitFor(
        [&] {
            TavroPlugin *p = window->openPlugin();
            return p && p->mainWindow() && p->device() == danteRecord(window, name);
        },
        10000);
    return opened ? window->openPlugin() : nullptr;
}

// The names at the top level of one of the main window's device trees ("treeView" is the
// Dante tree).
inline QStringList treeRows(MainWindow *window, const char *tree = "treeView")
{
    QStringList rows;
    if (auto *view = window->findChild<QTreeView *>(tree))
        for (int r = 0; r < view->model()->rowCount(); ++r)
            rows << view->model()->index(r, 0).data().toString();
    return rows;
}

// The About Plugins dialog's rows as "version|plug-in", each cell trimmed.
inline QStringList aboutPluginsRows(MainWindow *window)
{
    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>("tableWidget");
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Accepted);
    };
    window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    ShellPrompts::runDialog = standard;
    return rows;
}
