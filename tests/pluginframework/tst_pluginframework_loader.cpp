/*
 * Loads one built plug-in library through QPluginLoader and checks what a host relies on: the
 * embedded metadata, the casts its root object answers, the constants its factory returns and the
 * behaviour of the plug-ins that factory creates. initTestCase resolves the root object and keeps
 * the factory pointer, so it has to succeed before the tests that read it. Each plug-in is deleted
 * by the test that created it, which leaves the loader and the factory as the state the tests
 * share.
 */
#include "PluginTestSupport.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"

#include <QJsonObject>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QtTest>

class LoaderTest : public QObject
{
    Q_OBJECT

private:
    QPluginLoader m_loader { QStringLiteral(FIXTURE_PLUGIN) };
    // Borrowed from the object the loaded library holds, so no test deletes it.
    TavroPluginFactory *m_factory = nullptr;

private slots:
    void initTestCase()
    {
        QObject *root = m_loader.instance();
        // instance() loads the library on first use and returns null if that fails; the loader's
        // own error text then says why.
        QVERIFY2(root, qPrintable(m_loader.errorString()));
        m_factory = qobject_cast<TavroPluginFactory *>(root);
        QVERIFY(m_factory);
    }

    void metadata()
    {
        const QJsonObject meta = m_loader.metaData();
        QCOMPARE(meta.value("IID").toString(), QStringLiteral(TavroPluginFactory_iid));
        QVERIFY(QStringLiteral(TavroPluginFactory_iid).endsWith("PluginFactory/1.0"));
        QCOMPARE(meta.value("className").toString(), QStringLiteral("VelmarSamplePluginFactory"));
        // This key holds the JSON embedded with the plug-in. toObject() gives an empty object for
        // a missing key too, so both mean that nothing was embedded.
        QCOMPARE(meta.value("MetaData").toObject(), QJsonObject());
        QCOMPARE(meta.value("debug").toBool(), false);
        // Qt packs its version with one byte for each part, so 0x050f00 is 5.15.0.
        QVERIFY(meta.value("version").toInt() >= 0x050f00);
    }

    void casts_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("result"); // 0 none, 1 the object, 2 its interface part
        QTest::newRow("class") << QByteArray("VelmarSamplePluginFactory") << 1;
        QTest::newRow("interface") << QByteArray("TavroPluginFactory") << 2;
        QTest::newRow("identifier") << QByteArray(TavroPluginFactory_iid) << 2;
        // The factory object is itself a widget, so a cast to that base gives the address of the
        // object.
        QTest::newRow("widget") << QByteArray("QWidget") << 1;
        QTest::newRow("foreign") << QByteArray("com.example.OtherFactory/1.0") << 0;
    }

    void casts()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, result);
        QObject *root = m_loader.instance();
        void *cast = root->qt_metacast(name.constData());
        // The interface is a second base and lies at its own address inside the object. The raw
        // pointers differ, so that case has to be compared with m_factory and not with root.
        void *expected = result == 0 ? nullptr
            : result == 1            ? static_cast<void *>(root)
                                     : static_cast<void *>(m_factory);
        QCOMPARE(cast, expected);
    }

    void values()
    {
        QCOMPARE(m_factory->pluginName(), QStringLiteral("Fixture_Plugin"));
        QCOMPARE(m_factory->pluginVersion(), QStringLiteral("1.3"));
        QCOMPARE(m_factory->manufacturerId(), QStringLiteral("VelmarT"));
        QCOMPARE(m_factory->manufacturerName(), QStringLiteral("Velmar Dude"));
        QCOMPARE(m_factory->productId(), QStringLiteral("42"));
        QCOMPARE(m_factory->modelIds(), (QStringList { "FIXTURE", "FIX2" }));
        QCOMPARE(m_factory->modelNames(), (QStringList { "Fixture", "One" }));
        QVERIFY(m_factory->hasPresets());
        QCOMPARE(m_factory->presetCount(), 10);
        QCOMPARE(m_factory->minMcuVersion(), QStringLiteral("1.0.0"));
        QCOMPARE(m_factory->pluginKind(), 0);
        QCOMPARE(m_factory->aes67RxChannelCount(), 8);
        QCOMPARE(m_factory->aes67TxChannelCount(), 4);
        QCOMPARE(m_factory->aes67TxStreamCount(), 0);
        QCOMPARE(m_factory->minFeatureVersion(), QStringLiteral("NA"));
        QCOMPARE(m_factory->capabilityFlag(), true);
        QCOMPARE(m_factory->productPicture(), QString());
    }

    void createPlugin()
    {
        QWidget parent;
        parent.setStyleSheet(QStringLiteral("QWidget { color: blue; }"));
        TavroPlugin *styled = m_factory->createPlugin(&parent);
        TavroPlugin *plain = m_factory->createPlugin(nullptr);
        QVERIFY(styled && plain && styled != plain);
        QVERIFY(styled->mainWindow() && plain->mainWindow());
        QVERIFY(styled->mainWindow() != plain->mainWindow());
        // The window takes over the style sheet of a parent; created without one, it falls back to
        // its own red sheet.
        QCOMPARE(styled->mainWindow()->styleSheet(), parent.styleSheet());
        QCOMPARE(plain->mainWindow()->styleSheet(), QStringLiteral("QWidget { color: red; }"));
        QCOMPARE(styled->factory(), m_factory);
        // The pointer clears itself when the widget is destroyed, which shows that the window goes
        // with its plug-in. The other plug-in's window has to survive, so the two share nothing.
        QPointer<QWidget> styledWindow = styled->mainWindow();
        delete styled;
        QVERIFY(styledWindow.isNull());
        QVERIFY(plain->mainWindow());
        QCOMPARE(plain->asciiTimeout(), 2000);
        delete plain;
    }

    // The window sees each reply of its device before the engine moves on; the model's
    // reply timeout applies once the plug-in is bound.
    void boundPlugin()
    {
        taDevice device;
        device.setName(QStringLiteral("Fix-1"));
        device.setPresent(true);
        taDevices list;
        TavroPlugin *plugin = m_factory->createPlugin(nullptr);
        FakeHost host;
        host.attach(plugin);
        m_factory->initPlugin(plugin, &list, &device);
        QCOMPARE(plugin->deviceName(), QStringLiteral("Fix-1"));
        QCOMPARE(plugin->devices(), &list);
        QCOMPARE(plugin->asciiTimeout(), 5000);

        // One command is in flight at a time: A goes out, and B waits until A has its reply.
        plugin->queueAsciiSet(plugin->deviceName(), "A\r", false);
        plugin->queueAsciiSet(plugin->deviceName(), "B\r", false);
        QTRY_COMPARE(host.sent.size(), 1);
        host.log.clear();
        // A reply under another device's name is dropped. If it got through, it would be the first
        // log entry in place of the one from Fix-1.
        plugin->recvVelmarAsciiMsg(QStringLiteral("Fix-2"), "ACK A\r");
        plugin->recvVelmarAsciiMsg(QStringLiteral("Fix-1"), "ACK A\r");
        QCOMPARE(host.log.value(0), QStringLiteral("window Fix-1 ACK A\r"));
        QCOMPARE(host.log.value(1), QStringLiteral("Command Response:"));
        // No event loop turn lies between the reply and this check, so B is sent from within
        // recvVelmarAsciiMsg.
        QCOMPARE(host.sent.value(1), QStringLiteral("Fix-1:B\r"));

        host.log.clear();
        plugin->recvAES67Status(QStringLiteral("Fix-2"), "s");
        plugin->recvAES67Status(QStringLiteral("Fix-1"), "s");
        QCOMPARE(host.log, QStringList { "status Fix-1 s" });

        // The window has no preset operations of its own: the framework's commands go.
        plugin->recvVelmarAsciiMsg(QStringLiteral("Fix-1"), "ACK B\r");
        plugin->recallPreset(2);
        QTRY_COMPARE(host.sent.value(2), QStringLiteral("Fix-1:LOAD 2\r"));

        // The model's own plug-in class re-sends once without asking.
        QVERIFY(plugin->qt_metacast("FixturePlugin"));
        QVERIFY(plugin->qt_metacast("VelmarSamplePlugin"));
        // Frees the queue again, so that QUERY can go out as the fourth command, at index 3.
        plugin->recvVelmarAsciiMsg(QStringLiteral("Fix-1"), "ACK LOAD 2\r");
        plugin->queueAsciiGet(plugin->deviceName(), "QUERY\r");
        QTRY_COMPARE(host.sent.size(), 4);
        // Called directly instead of waiting out the 5000 of the bound plug-in. The same command
        // goes out again as the fifth, and the host hears of no time-out.
        plugin->handleVelmarAsciiRequestTimeout();
        QCOMPARE(host.sent.mid(3), (QStringList { "Fix-1:QUERY\r", "Fix-1:QUERY\r" }));
        QCOMPARE(host.timeouts, 0);

        // The spy has to be in place before sendSnapshotData, which reports the failure before it
        // returns.
        QSignalSpy loaded(plugin, SIGNAL(presetLoadFinished(bool)));
        QVERIFY(plugin->checkSnapshotInfo("good"));
        QVERIFY(!plugin->checkSnapshotInfo("bad"));
        QByteArray out;
        plugin->recvSnapshotData(out);
        QCOMPARE(out, QByteArray("fixture snapshot"));
        plugin->sendSnapshotData("bad");
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(!plugin->hasSnapshotSyncOption());
        // The plug-in goes first, while the device, list and host it was given on the stack are
        // still alive.
        delete plugin;
    }
};

QTEST_MAIN(LoaderTest)
#include "tst_pluginframework_loader.moc"
