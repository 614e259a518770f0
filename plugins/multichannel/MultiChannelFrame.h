#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "MultiChannelReply.h"
#include "PanelKit.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"

class QCheckBox;
class QLabel;
class QMainWindow;
class QSpinBox;
class QStatusBar;
class PluginQueryStateMachine;

namespace MultiChannel {

// The frame widgets every multi-channel form has.
struct FrameWidgets
{
    QStatusBar *statusBar = nullptr;
    QWidget *pluginFrame = nullptr;
    QLabel *model = nullptr;
    QLabel *name = nullptr;
    QLabel *ip = nullptr;
    QLabel *mac = nullptr;
    PanelKit::LockIndicators locks;
    QCheckBox *identify = nullptr;
    QSpinBox *displayTimeout = nullptr;
    QCheckBox *panelLock = nullptr;
};

// What the four multi-channel windows share: the wiring to their plug-in, the device banner
// and locks, the start-up query, the common commands and replies, the close and the
// header-only preset file. The window keeps its slots of the frame's names and calls in here.
class Frame : public QObject
{
    Q_OBJECT

public:
    using MachineMaker = std::function<PluginQueryStateMachine *(QObject *parent)>;

    // Connects the plug-in's deviceChanged, updateGuiData and updatePluginStatus to the
    // window's handle_device_changed, update_gui and updatePluginStatus slots.
    Frame(QMainWindow *window, TavroPlugin *plugin, const FrameWidgets &widgets,
        MachineMaker makeMachine);

    TavroPlugin *plugin() const { return m_plugin; }
    PluginQueryStateMachine *machine() const { return m_machine; }
    bool queryDone() const { return m_queryDone; }

    // Construction's end: controls off until the query is through, "Device connected...".
    void disableUntilQueried();
    void showStatus(const QString &msg, bool highlight);

    // A device change or resize: the banner, the lock indicators, the metering subscription,
    // then the first query or, once queried, the parameter lock.
    void deviceChanged();
    // A new machine in place of the old one; its requests reach the window's
    // handleSmGetRequest, its end handle_query_finished.
    void startQuery();
    // Runs on a device change with a record, after the metering subscription.
    void setDeviceHook(std::function<void(taDevice *)> hook);
    // Runs at every query start, before the new machine.
    void setQueryStartHook(std::function<void()> hook);
    void queueGet(const QString &device, const QByteArray &bytes);
    void queryFinished();
    void syncParamLock();
    void refresh();
    // The current step has its answer.
    void advance();

    // The shared parts of a reply's effects: the display time-out, the parameter lock, the
    // front-panel lock, a reload, and the POST warning, shown once the parser has returned so
    // that the engine has finished with the reply first. The step moves on only for a reply the
    // request engine does not set aside that answers the step's own request (QueryStep): called
    // before the engine sees reply.
    void applyEffects(const QByteArray &reply, const ReplyEffects &effects);

    void queueSet(const QString &command);
    void sendIdentify(bool on);
    void sendDisplayTimeout(int seconds);
    void sendParamLock();
    void sendPanelLock();

    // Sends "<word> <n> <state>" when the state differs from the entry's value, which takes it.
    void sendIfChanged(Entry *entry, const char *word, int n, int state);

    void unsubscribeMetering();
    void close();

    bool checkSnapshotInfo(const QByteArray &file) const;
    void writeHeaderOnlySnapshot(QByteArray &out) const;
    // Applies nothing; reports the result through the plug-in's presetLoadFinished.
    void loadHeaderOnlySnapshot(const QByteArray &file);

private:
    QMainWindow *m_window;
    QPointer<TavroPlugin> m_plugin;
    FrameWidgets m_w;
    MachineMaker m_makeMachine;
    PluginQueryStateMachine *m_machine = nullptr;
    PanelKit::MeteringSubscription m_metering;
    bool m_firstDeviceChange = true;
    bool m_queryDone = false;
    std::function<void(taDevice *)> m_onDevice;
    std::function<void()> m_onQueryStart;
};

// The text of an output strip's polarity button, "Ø".
QString polarityText();

} // namespace MultiChannel
