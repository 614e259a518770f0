// The main window beside 28 healthy simulated Dante devices (adverts, routing, commands):
// what the rows and the status bar say once discovery has run.
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <QPushButton>

#include "E2eHost.h"

#include <memory>

namespace {
constexpr int kDevices = 28;
}

class TestDanteRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyRowReadyWithoutATimeout();

private:
    QTemporaryDir m_home;
};

void TestDanteRows::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    // The discovery's retry lines reach the info log with the debug switch on.
    QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
    settings.setValue("mainwindow/debug", true);
}

// A healthy network: each device answers every discovery question at once, so no step may
// wait out its ten-second limit, and the rows and the error count say all is well.
void TestDanteRows::everyRowReadyWithoutATimeout()
{
    auto window = std::make_unique<MainWindow>();
    QVERIFY(window->threads()->isReady());
    window->show();
    DanteModule *dante = window->threads()->getDanteModule();
    auto label = [&](const char *name) { return window->findChild<QLabel *>(name)->text(); };
    QTRY_COMPARE_WITH_TIMEOUT(int(dante->getDanteDevices()->danteDevices().size()), kDevices, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(label("statusDevicesLabel"), QString("Devices: %1  ").arg(kDevices), 10000);
    const auto ready = [&] {
        int n = 0;
        for (DanteDevice *d : dante->getDanteDevices()->danteDevices())
            n += d->isPresent() && d->discoveryMachine()
                && d->discoveryMachine()->state() == DevDisco::StateDone;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ready(), kDevices, 90000);
    QTRY_COMPARE_WITH_TIMEOUT(label("statusErrorsLabel"), QString("Errors: 0  "), 10000);

    QStringList timedOut;
    auto *log = window->findChild<QListWidget *>("listWidget");
    for (int i = 0; i < log->count(); ++i)
        if (log->item(i)->text().contains("timeout retry"))
            timedOut << log->item(i)->text();
    QVERIFY2(timedOut.isEmpty(),
        qPrintable(QString("%1 discovery steps ran into their time limit, first: %2")
                       .arg(timedOut.size())
                       .arg(timedOut.value(0))));

    // No row is drawn as compromised.
    auto *view = window->findChild<QTreeView *>("treeView");
    QAbstractItemModel *model = view->model();
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    QCOMPARE(model->rowCount(), kDevices);
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex row = model->index(r, 0);
        QVERIFY2(model->data(row, Qt::ToolTipRole).toString().isEmpty(),
            qPrintable(model->data(row, Qt::DisplayRole).toString() + " reads compromised"));
    }
    window->close();
}

QTEST_MAIN(TestDanteRows)
#include "tst_e2e_dante_rows.moc"
