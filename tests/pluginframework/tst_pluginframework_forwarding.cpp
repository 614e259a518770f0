/*
 * Runs one plug-in operation per data row and compares the window's recorded calls with the
 * expected list. Each row gets a fresh device, plug-in and host, so no recorded calls carry over.
 * The host is attached before the factory initialises the plug-in with the device.
 */
#include "ForwardingWindow.h"
#include "PluginTestSupport.h"
#include "VelmarSamplePlugin.h"
#include "VelmarSamplePluginFactory.h"

#include <QtTest>

// The standard plug-in hands the window what it offers, and only for its own device.
class ForwardingTest : public QObject
{
    Q_OBJECT

private slots:
    void forwarded_data()
    {
        // The op number selects the switch case in forwarded(), so both must be changed together.
        // Rows without a device argument ignore devName.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("devName");
        QTest::addColumn<QStringList>("calls");
        const QString own = "Fwd-1";
        QTest::newRow("recall") << 0 << own << QStringList { "recall 4" };
        QTest::newRow("store") << 1 << own << QStringList { "store 0" };
        QTest::newRow("config") << 2 << own << QStringList { "config Fwd-1 0102a1" };
        QTest::newRow("config of another device") << 2 << "Fwd-2" << QStringList {};
        QTest::newRow("apply config") << 3 << own << QStringList { "show Fwd-1" };
        // Differs from Fwd-1 only in case, so the name match must be case-sensitive: the expected
        // list is empty.
        QTest::newRow("apply config of another device") << 3 << "fwd-1" << QStringList {};
        QTest::newRow("metering") << 4 << own << QStringList { "meter Fwd-1 2" };
        QTest::newRow("sync load") << 5 << own << QStringList { "sync file 1" };
    }

    void forwarded()
    {
        QFETCH(int, op);
        QFETCH(QString, devName);
        QFETCH(QStringList, calls);
        taDevice device;
        device.setName(QStringLiteral("Fwd-1"));
        device.setPresent(true);
        VelmarSamplePluginFactory factory;
        TavroPlugin *plugin = factory.createPlugin(nullptr);
        FakeHost host;
        host.attach(plugin);
        factory.initPlugin(plugin, nullptr, &device);
        auto *window = static_cast<ForwardingWindow *>(plugin->mainWindow());
        switch (op) {
        case 0:
            plugin->recallPreset(4);
            break;
        case 1:
            plugin->storePreset(0);
            break;
        case 2:
            plugin->recvAES67Config(devName, QByteArray::fromHex("0102a1"));
            break;
        case 3:
            plugin->applyAES67Config(devName);
            break;
        case 4:
            plugin->handleMetering(devName, { 1, 2 }, { 3 });
            break;
        case 5:
            // The option must be offered before the sync is sent; true is then recorded as the 1
            // in "sync file 1".
            QVERIFY(plugin->hasSnapshotSyncOption());
            plugin->sendSnapshotDataSync("file", true);
            break;
        }
        QCOMPARE(window->calls, calls);
        // Runs the event loop for 20 ms so that a delayed send would show up in host.sent before
        // the check that it is empty.
        QTest::qWait(20);
        QCOMPARE(host.sent, QStringList {});
        delete plugin;
    }
};

QTEST_MAIN(ForwardingTest)
#include "tst_pluginframework_forwarding.moc"
