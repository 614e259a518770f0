#pragma once

#include "TavroPluginFactory.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include "taDevice.h"
#include "taDevices.h"

class QTimer;

// Base of every plug-in object. Host and plug-ins are built separately, so the order of the
// virtual operations and of the signals below is part of the interface between them.
class TavroPlugin : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool devicePresent READ devicePresent)

public:
    using Request = QPair<QString, QByteArray>;

    explicit TavroPlugin(QWidget *parent = nullptr);
    ~TavroPlugin() override;

    virtual QWidget *mainWindow() = 0;
    virtual bool checkSnapshotInfo(QByteArray file) = 0;
    virtual void recvSnapshotData(QByteArray &out) = 0;
    virtual void sendSnapshotData(QByteArray file) = 0;
    virtual bool hasSnapshotSyncOption();
    virtual void sendSnapshotDataSync(QByteArray file, bool suppressSync);
    virtual void setNetInterface(int index);
    virtual int netInterface() const;
    virtual void setFactory(TavroPluginFactory *factory);
    virtual TavroPluginFactory *factory() const;
    virtual void setDevice(taDevice *device);
    virtual void setDeviceNoConnect(taDevice *device);
    virtual void setDevices(taDevices *devices);
    virtual taDevice *device() const;
    virtual taDevices *devices() const;
    virtual QString deviceName() const;
    virtual QHostAddress deviceAddress() const;
    virtual bool devicePresent() const;

public slots:
    virtual void recallPreset(int n);
    virtual void storePreset(int n);

public:
    virtual void queueAsciiSet(QString device, QByteArray command, bool changed);
    virtual void queueAsciiGet(QString device, QByteArray command);
    virtual void sendAsciiNoWait(QString device, QByteArray command);
    virtual void setAsciiTimeout(int ms);
    virtual int asciiTimeout() const;
    virtual QTimer *asciiTimer() const;
    virtual void queueAES67Set(QString device, QByteArray message);
    virtual void queueAES67Get(QString device, QByteArray message);
    virtual void setSettingsChanged(bool changed);
    virtual bool settingsChanged() const;
    virtual void setUnappliedChanges(bool unapplied);
    virtual bool unappliedChanges() const;
    virtual bool meetsMinFeatureVersion() const;

public slots:
    virtual void handleVelmarAsciiRequestTimeout();
    virtual void handleVelmarAES67RequestTimeout();
    virtual void devicePresenceChanged();
    virtual void deviceDataChanged();
    virtual void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    virtual void recvAES67Config(QString dev_name, QByteArray data);
    virtual void recvAES67Status(QString dev_name, QByteArray data);
    virtual void applyAES67Config(QString dev_name);
    virtual void handleMetering(QString dev_name, QVector<quint8> a, QVector<quint8> b);
    virtual void processVelmarAsciiPendRequests();
    virtual void retryVelmarAsciiPendingRequest();
    virtual void clearVelmarAsciiPendingRequest();
    virtual void processVelmarAES67PendRequests();
    virtual void retryVelmarAES67PendingRequest();
    virtual void clearVelmarAES67PendingRequest();
    virtual void emitLogData(QString str);
    virtual void setDebugFromFramework(bool debug);
    virtual bool getDebugFromFramework() const;
    virtual bool getNoConnectFlag() const;

public:
    // True from storePreset until the device answers the store (ACK or NACK) or the request
    // is given up; a host waiting for the store watches presetStoreFinished.
    bool presetStorePending() const { return m_storePending; }
    // Runs the event loop until the device answers the pending store, the request is given
    // up, or limitMs pass; true only when the store was acknowledged.
    static bool waitForPresetStore(TavroPlugin *plugin, int limitMs);

    void showDeviceLostDialog();
    // True when the last reply handed to recvVelmarAsciiMsg answered a word sent without
    // waiting, and so moved nothing.
    bool lastReplyAnsweredNoWait() const { return m_lastReplyNoWait; }
    // True when recvVelmarAsciiMsg, handed this reply of the bound device now, would set it
    // aside and end no wait: the answer to a word sent without waiting (unless that word is in
    // flight), the answer a timed-out request still owes once its retry has been answered
    // (unless its word is in flight again), or the late answer to a request given up on a
    // time-out while a request of another word is in flight. A window's query machine asks
    // before the engine sees the reply, so that it does not take such a reply for its own
    // step's answer either.
    // The answer assumes that nothing changes the engine between the question and the
    // engine's own handling of the reply, which follows the window's reply handler: a handler
    // that sends, queues or gives up a request before then may see the engine do otherwise
    // (the reply's own word sent without waiting has it set aside after the answer was no).
    bool willSetAside(const QByteArray &reply) const;
    // The bytes of the request whose answer the ASCII channel awaits; empty when none is.
    QByteArray asciiRequestInFlight() const
    {
        return m_ascii.inFlight ? m_ascii.pending.second : QByteArray();
    }
    // The command word of a request or of an "ACK"/"NACK" reply; empty for other bytes.
    static QByteArray commandWord(const QByteArray &request);
    static QByteArray replyWord(const QByteArray &reply);
    // A refused preset store: "NACK SAVE ...", or a bare "NACK" while a "SAVE" awaits its answer.
    static bool refusesStore(const QByteArray &reply, const QByteArray &requestInFlight);

signals:
    void pluginRequestClose();
    void deviceChanged();
    void devicesChanged();
    void deviceAvailabilityChanged();
    void sendVelmarAsciiMsg(QString dev_name, taDevice::e_dev_type type, QByteArray bytes);
    void sendVelmarAsciiMsgNoWait(QString dev_name, taDevice::e_dev_type type, QByteArray bytes);
    void sendVelmarAES67Msg(QString dev_name, taDevice::e_dev_type type, QByteArray bytes);
    void danteReboot(QString devName);
    void danteUpdateVer(taDevice *dev, QString file, uint len, QString addr, qulonglong port);
    void stopVelmarCommands(QString dev_name, bool stop);
    void updateGuiData();
    void presetSave();
    void presetLoadFinished(bool ok);
    void updateMainWindowStatus(QString text);
    void updatePluginStatus(QString text, bool highlight);
    void addDevice(QString name);
    void removeDevice(QString name);
    void logData(QString line);
    void frameworkDebug();
    void subScribeMetering(QString dev_name);
    void unSubScribeMetering(QString dev_name);
    void netInterfaceChanged();
    void setPluginCannotClose(bool cannot);
    void setPluginCanOnlyBeClosedByPlugin(bool only);
    void sendVelmarAsciiMsgTimeout();
    void AES67StreamsChanged();
    void switchToDeviceView();
    void mac_is_alive(QString name, uint value, QString text);
    void block_close_event(bool block);
    void getPlugin(QString model);
    void openChildPlugin(TavroPluginFactory *factory);
    void setPelkoConnection();
    void sendPelkoMessage(QByteArray message);
    void recvPelkoMessage(QByteArray message);
    // The answer to the last storePreset: true on "ACK SAVE", false on a refusal or when the
    // request was given up.
    void presetStoreFinished(bool ok);

protected:
    void setMainWindowWidget(QWidget *window) { m_mainWindow = window; }
    QWidget *mainWindowWidget() const { return m_mainWindow.data(); }

private:
    // One request channel: the first queue always goes before the second.
    struct Channel
    {
        bool inFlight = false;
        Request pending;
        QVector<Request> first;
        QVector<Request> second;
        QTimer *timer = nullptr;
        bool dialogOpen = false;
        bool scheduled = false;
        quint64 replies = 0;
    };
    enum class TimeoutChoice
    {
        Retry,
        Cancel,
        Lost,
        Answered,
        Gone
    };

    void schedule(Channel &channel, void (TavroPlugin::*process)());
    bool takeNext(Channel &channel, Request &next, bool &fromSecond);
    bool resend(Channel &channel);
    void clear(Channel &channel);
    TimeoutChoice askAfterTimeout(const Channel &channel);
    bool finishTimeout(TimeoutChoice choice, bool aes67);
    bool deviceIsPresent() const;
    taDevice::e_dev_type deviceType() const;
    void endStoreWait(bool ok);
    // Command words, most recent last, at most a fixed number of them.
    class WordList
    {
    public:
        // Appends word; a repeated word is kept once per call.
        void append(const QByteArray &word);
        // Moves word to the end, or appends it, keeping it once.
        void refresh(const QByteArray &word);
        bool contains(const QByteArray &word) const { return m_words.contains(word); }
        bool removeOne(const QByteArray &word) { return m_words.removeOne(word); }
        void clear() { m_words.clear(); }

    private:
        QVector<QByteArray> m_words;
    };
    enum class Aside
    {
        None,
        NoWait,
        Late,
        Owed
    };
    Aside asideFor(const QByteArray &word) const;
    void bindWords(taDevice *device);

    QPointer<QWidget> m_mainWindow;
    TavroPluginFactory *m_factory = nullptr;
    int m_netInterface = 0;
    QPointer<taDevice> m_device;
    QPointer<taDevices> m_devices;
    Channel m_ascii;
    int m_replyTimeout = 2000;
    Channel m_aes67;
    bool m_settingsChanged = false;
    bool m_unappliedChanges = false;
    bool m_debug = false;
    bool m_noConnect = false;
    bool m_storePending = false;
    bool m_storeAcknowledged = false;
    // Words sent without waiting to the bound device.
    WordList m_noWaitWords;
    // Words of the bound device's requests that timed out: each may still be answered once, late.
    WordList m_lateWords;
    // Words of timed-out requests whose retry, or a later request of the word, was answered:
    // each still owes the one answer set aside when it comes.
    WordList m_owedWords;
    bool m_lastReplyNoWait = false;
};

Q_DECLARE_METATYPE(TavroPluginFactory *)
