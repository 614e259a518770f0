#pragma once

// One Fensil window under its test plug-in, bound to a Dante record, with the test device at
// the far end.

#include <QtTest>

#include <memory>

#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DerivedStateMachine.h"
#include "FensilTestDevice.h"
#include "OxlenFensil_MainWindow.h"

const QString devName = QStringLiteral("Fensil-7");

// One window under a test plug-in, bound to a Dante record, with its device at the far end.
struct Bench
{
    DanteDevices list;
    DanteDevice *dev = nullptr;
    RecordingFactory factory;
    FensilTestDevice device;
    std::unique_ptr<FensilTestPlugin> plugin;
    OxlenFensil_MainWindow *window = nullptr;
    QStringList finishedAt; // the last reply handed in when the machine finished

    explicit Bench(const QSet<QString> &refused = {}, const QSet<QString> &held = {})
    {
        dev = new DanteDevice(&list);
        dev->setName(devName);
        dev->setModel("Fensil");
        dev->setAddress(QHostAddress("127.0.0.1"));
        dev->setMacAddress("00:1d:c1:0f:00:07");
        dev->setMcuVersion(list.shortVersionFromString("1.2"));
        list.addDevice(dev);
        dev->setPresent(true);
        device.refused = refused;
        device.held = held;
        plugin = std::make_unique<FensilTestPlugin>();
        plugin->setFactory(&factory);
        device.attach(plugin.get());
        window = new OxlenFensil_MainWindow(plugin.get());
        plugin->window = window;
        plugin->setDevice(dev);
        plugin->setDevices(&list);
    }

    // The first device change starts the query; notes where the machine finished.
    void start()
    {
        window->handle_device_changed();
        QObject::connect(window->queryMachine(), &PluginQueryStateMachine::sm_finished, window,
            [this] { finishedAt << plugin->replies.value(plugin->replies.size() - 1); });
    }

    // The query done, polls stopped and the plug-in's log cleared, for tests of the controls.
    bool makeReady()
    {
        start();
        if (!QTest::qWaitFor([this] { return ready() && !plugin->asciiTimer()->isActive(); }, 20000))
            return false;
        window->statusPollTimer()->stop();
        window->levelTimer()->stop();
        plugin->log.clear();
        return true;
    }

    template <typename T> T *w(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }
    bool ready() const { return window->queryFinished() && w<QWidget>("plugin_frame")->isEnabled(); }
    void reply(const QByteArray &bytes) { window->recvVelmarAsciiMsg(devName, bytes); }
};

