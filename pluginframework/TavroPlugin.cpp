#include "TavroPlugin.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

namespace {

constexpr int startDelayMs = 5;
constexpr int wordListLimit = 32;

bool isUnloggedReply(const QString &text)
{
    return text.contains(QLatin1String("ACK BTS")) || text.contains(QLatin1String("ACK BTALBUM"))
        || text.contains(QLatin1String("ACK BTARTIST"))
        || text.contains(QLatin1String("ACK BTSONG"));
}

} // namespace

TavroPlugin::TavroPlugin(QWidget *parent)
    : QWidget(parent)
{
    m_ascii.timer = new QTimer(this);
    m_aes67.timer = new QTimer(this);
}

TavroPlugin::~TavroPlugin() = default;

bool TavroPlugin::hasSnapshotSyncOption()
{
    return false;
}

void TavroPlugin::sendSnapshotDataSync(QByteArray, bool) { }

void TavroPlugin::setNetInterface(int index)
{
    m_netInterface = index;
    emit netInterfaceChanged();
}

int TavroPlugin::netInterface() const
{
    return m_netInterface;
}

void TavroPlugin::setFactory(TavroPluginFactory *factory)
{
    m_factory = factory;
}

TavroPluginFactory *TavroPlugin::factory() const
{
    return m_factory;
}

void TavroPlugin::setDevice(taDevice *device)
{
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    bindWords(device);
    m_device = device;
    // By name: the record comes from the host's own build of the record classes.
    if (device) {
        connect(device, SIGNAL(PresenceChanged()), this, SLOT(devicePresenceChanged()),
            Qt::QueuedConnection);
        connect(device, SIGNAL(DataChanged()), this, SLOT(deviceDataChanged()));
    }
    connect(m_ascii.timer, &QTimer::timeout, this, &TavroPlugin::handleVelmarAsciiRequestTimeout,
        Qt::UniqueConnection);
    connect(m_aes67.timer, &QTimer::timeout, this, &TavroPlugin::handleVelmarAES67RequestTimeout,
        Qt::UniqueConnection);
    emit deviceChanged();
}

void TavroPlugin::setDeviceNoConnect(taDevice *device)
{
    bindWords(device);
    m_device = device;
    m_noConnect = true;
    connect(m_ascii.timer, &QTimer::timeout, this, &TavroPlugin::handleVelmarAsciiRequestTimeout,
        Qt::UniqueConnection);
}

// The words sent to one device say nothing of another device's answers.
void TavroPlugin::bindWords(taDevice *device)
{
    if (device == m_device)
        return;
    m_noWaitWords.clear();
    m_lateWords.clear();
    m_owedWords.clear();
}

void TavroPlugin::setDevices(taDevices *devices)
{
    m_devices = devices;
    emit devicesChanged();
}

taDevice *TavroPlugin::device() const
{
    return m_device;
}

taDevices *TavroPlugin::devices() const
{
    return m_devices;
}

QString TavroPlugin::deviceName() const
{
    return m_device ? m_device->name() : QString();
}

QHostAddress TavroPlugin::deviceAddress() const
{
    return m_device ? m_device->address() : QHostAddress();
}

bool TavroPlugin::devicePresent() const
{
    return deviceIsPresent();
}

bool TavroPlugin::deviceIsPresent() const
{
    return m_device && m_device->isPresent();
}

taDevice::e_dev_type TavroPlugin::deviceType() const
{
    return m_device ? m_device->devType() : static_cast<taDevice::e_dev_type>(0);
}

void TavroPlugin::recallPreset(int n)
{
    emit updateMainWindowStatus(QStringLiteral("Loading preset from device..."));
    queueAsciiSet(deviceName(), QStringLiteral("LOAD %1\r").arg(n).toLatin1(), false);
    emit deviceChanged();
}

void TavroPlugin::storePreset(int n)
{
    emit updateMainWindowStatus(QStringLiteral("Saving preset to device..."));
    m_storePending = true;
    m_storeAcknowledged = false;
    queueAsciiSet(deviceName(), QStringLiteral("SAVE %1\r").arg(n).toLatin1(), false);
}

void TavroPlugin::endStoreWait(bool ok)
{
    if (!m_storePending)
        return;
    m_storePending = false;
    m_storeAcknowledged = ok;
    emit presetStoreFinished(ok);
}

bool TavroPlugin::waitForPresetStore(TavroPlugin *plugin, int limitMs)
{
    if (!plugin || !plugin->presetStorePending())
        return false;
    QPointer<TavroPlugin> guard(plugin);
    QEventLoop loop;
    // By name: the host holds a plug-in built from its own copy of this class.
    QObject::connect(plugin, SIGNAL(presetStoreFinished(bool)), &loop, SLOT(quit()));
    QObject::connect(plugin, SIGNAL(destroyed()), &loop, SLOT(quit()));
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    if (plugin->presetStorePending())
        loop.exec();
    return guard && !guard->m_storePending && guard->m_storeAcknowledged;
}

void TavroPlugin::queueAsciiSet(QString device, QByteArray command, bool changed)
{
    m_ascii.first.append(Request(device, command));
    if (changed) {
        m_settingsChanged = true;
        emit updatePluginStatus(QStringLiteral("Device connected - Settings have changed"), true);
    }
    schedule(m_ascii, &TavroPlugin::processVelmarAsciiPendRequests);
}

void TavroPlugin::queueAsciiGet(QString device, QByteArray command)
{
    m_ascii.second.append(Request(device, command));
    schedule(m_ascii, &TavroPlugin::processVelmarAsciiPendRequests);
}

void TavroPlugin::sendAsciiNoWait(QString device, QByteArray command)
{
    m_noWaitWords.refresh(commandWord(command));
    emit sendVelmarAsciiMsgNoWait(device, deviceType(), command);
}

QByteArray TavroPlugin::commandWord(const QByteArray &request)
{
    int end = 0;
    while (end < request.size()) {
        const char c = request.at(end);
        if (c == ' ' || c == '\r' || c == '\n')
            break;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                || c == '_'))
            return QByteArray();
        ++end;
    }
    return request.left(end);
}

bool TavroPlugin::refusesStore(const QByteArray &reply, const QByteArray &requestInFlight)
{
    if (replyWord(reply) == "SAVE")
        return reply.startsWith("NACK ");
    // A bare "NACK" answers whatever request awaits its answer.
    const int nul = reply.indexOf('\0');
    const QByteArray text = (nul >= 0 ? reply.left(nul) : reply).trimmed();
    return text == "NACK" && commandWord(requestInFlight) == "SAVE";
}

QByteArray TavroPlugin::replyWord(const QByteArray &reply)
{
    const int nul = reply.indexOf('\0');
    const QByteArray text = nul >= 0 ? reply.left(nul) : reply;
    for (const char *head : { "ACK ", "NACK " }) {
        if (text.startsWith(head))
            return commandWord(text.mid(int(qstrlen(head))));
    }
    return QByteArray();
}

void TavroPlugin::WordList::append(const QByteArray &word)
{
    if (word.isEmpty())
        return;
    m_words.append(word);
    if (m_words.size() > wordListLimit)
        m_words.removeFirst();
}

void TavroPlugin::WordList::refresh(const QByteArray &word)
{
    m_words.removeOne(word);
    append(word);
}

// The answer to a word sent without waiting ends no wait unless that word is the request in
// flight. The answer a request still owes once its retry has been answered is set aside
// whatever waits, nothing included: it is surplus, and the step it answered has moved on. A
// late answer to a request given up is set aside only while a request of another word is in
// flight: with nothing in flight it ends the idle wait and starts the next request like any
// reply. While its own word is in flight either may well be that request's answer.
TavroPlugin::Aside TavroPlugin::asideFor(const QByteArray &word) const
{
    if (word.isEmpty() || (m_ascii.inFlight && commandWord(m_ascii.pending.second) == word))
        return Aside::None;
    if (m_noWaitWords.contains(word))
        return Aside::NoWait;
    if (m_owedWords.contains(word))
        return Aside::Owed;
    return m_ascii.inFlight && m_lateWords.contains(word) ? Aside::Late : Aside::None;
}

bool TavroPlugin::willSetAside(const QByteArray &reply) const
{
    return asideFor(replyWord(reply)) != Aside::None;
}

// Starts an idle channel whenever something is queued, so a channel that went idle with
// requests left (a dropped request, a cancelled close) is picked up again by the next append.
void TavroPlugin::schedule(Channel &channel, void (TavroPlugin::*process)())
{
    if (channel.inFlight || channel.timer->isActive() || channel.scheduled)
        return;
    if (channel.first.isEmpty() && channel.second.isEmpty())
        return;
    channel.scheduled = true;
    Channel *c = &channel;
    QTimer::singleShot(startDelayMs, this, [this, c, process] {
        c->scheduled = false;
        (this->*process)();
    });
}

void TavroPlugin::setAsciiTimeout(int ms)
{
    m_replyTimeout = ms;
}

int TavroPlugin::asciiTimeout() const
{
    return m_replyTimeout;
}

QTimer *TavroPlugin::asciiTimer() const
{
    return m_ascii.timer;
}

void TavroPlugin::queueAES67Set(QString device, QByteArray message)
{
    m_aes67.first.append(Request(device, message));
    schedule(m_aes67, &TavroPlugin::processVelmarAES67PendRequests);
}

void TavroPlugin::queueAES67Get(QString device, QByteArray message)
{
    m_aes67.second.append(Request(device, message));
    schedule(m_aes67, &TavroPlugin::processVelmarAES67PendRequests);
}

void TavroPlugin::setSettingsChanged(bool changed)
{
    m_settingsChanged = changed;
    if (!changed)
        emit updatePluginStatus(QStringLiteral("Device connected..."), false);
}

bool TavroPlugin::settingsChanged() const
{
    return deviceIsPresent() && m_settingsChanged;
}

void TavroPlugin::setUnappliedChanges(bool unapplied)
{
    m_unappliedChanges = unapplied;
}

bool TavroPlugin::unappliedChanges() const
{
    return deviceIsPresent() && m_unappliedChanges;
}

bool TavroPlugin::meetsMinFeatureVersion() const
{
    if (!m_factory)
        return false;
    const QString min = m_factory->minFeatureVersion();
    if (min == QLatin1String("NA") || !m_device || !m_devices)
        return false;
    return m_device->firmwareVersion() >= m_devices->versionFromString(min);
}

TavroPlugin::TimeoutChoice TavroPlugin::askAfterTimeout(const Channel &channel)
{
    const quint64 before = channel.replies;
    QPointer<TavroPlugin> self(this);
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Warning:  Communications with the device have timed out."));
    box.setInformativeText(QStringLiteral("Do you want to retry or cancel?"));
    box.setDetailedText(QStringLiteral("Canceling the operation will close the control plugin."));
    box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Retry);
    const int button = box.exec();
    if (!self)
        return TimeoutChoice::Gone;
    if (!deviceIsPresent())
        return TimeoutChoice::Lost;
    if (button == QMessageBox::Cancel)
        return TimeoutChoice::Cancel;
    // A reply that came while the box was open already moved the channel on; re-sending
    // then would put the next request on the wire a second time.
    return channel.replies != before ? TimeoutChoice::Answered : TimeoutChoice::Retry;
}

void TavroPlugin::handleVelmarAsciiRequestTimeout()
{
    if (m_ascii.dialogOpen)
        return;
    m_ascii.timer->stop();
    m_ascii.dialogOpen = true;
    const QByteArray word = commandWord(m_ascii.pending.second);
    // Only the bound device may still answer it late: a request sent before another device
    // was bound says nothing of the new device's answers.
    const bool keepWord = m_ascii.pending.first == deviceName();
    if (keepWord)
        m_lateWords.append(word);
    QPointer<TavroPlugin> self(this);
    emit sendVelmarAsciiMsgTimeout();
    if (!self)
        return;
    TimeoutChoice choice = TimeoutChoice::Cancel;
    const quint64 replies = m_ascii.replies;
    if (!m_noConnect) {
        choice = deviceIsPresent() ? askAfterTimeout(m_ascii) : TimeoutChoice::Lost;
        if (choice == TimeoutChoice::Gone || !finishTimeout(choice, false))
            return;
    }
    // The mark belongs to a newer request when a reply came in the meantime.
    if (choice != TimeoutChoice::Retry && m_ascii.replies == replies)
        m_ascii.inFlight = false;
    // The late answer came while the box was open, and nothing was sent again: it owes none.
    if (keepWord && m_ascii.replies != replies && !m_owedWords.removeOne(word))
        m_lateWords.removeOne(word);
    m_ascii.dialogOpen = false;
    // Without a connection the timed-out request is dropped; the queue waits for the next
    // reply, the next request or the owner's recovery on sendVelmarAsciiMsgTimeout.
}

void TavroPlugin::handleVelmarAES67RequestTimeout()
{
    if (m_aes67.dialogOpen)
        return;
    m_aes67.timer->stop();
    m_aes67.dialogOpen = true;
    const quint64 replies = m_aes67.replies;
    const TimeoutChoice choice = deviceIsPresent() ? askAfterTimeout(m_aes67) : TimeoutChoice::Lost;
    if (choice == TimeoutChoice::Gone || !finishTimeout(choice, true))
        return;
    if (choice != TimeoutChoice::Retry && m_aes67.replies == replies)
        m_aes67.inFlight = false;
    m_aes67.dialogOpen = false;
}

// Acts on the user's answer; false when the plug-in went away meanwhile.
bool TavroPlugin::finishTimeout(TimeoutChoice choice, bool aes67)
{
    QPointer<TavroPlugin> self(this);
    switch (choice) {
    case TimeoutChoice::Retry:
        if (aes67)
            retryVelmarAES67PendingRequest();
        else
            retryVelmarAsciiPendingRequest();
        break;
    case TimeoutChoice::Lost:
        showDeviceLostDialog();
        if (!self)
            return false;
        endStoreWait(false);
        emit pluginRequestClose();
        break;
    case TimeoutChoice::Cancel:
        endStoreWait(false);
        emit pluginRequestClose();
        break;
    case TimeoutChoice::Answered:
    case TimeoutChoice::Gone:
        break;
    }
    return !self.isNull();
}

void TavroPlugin::showDeviceLostDialog()
{
    emit switchToDeviceView();
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Warning:  Communications with the device have failed."));
    box.setInformativeText(QStringLiteral(
        "The control plugin will be closed, as the device\r\n has been lost on the currently "
        "selected network."));
    box.setDetailedText(QStringLiteral("Closing the control plugin."));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void TavroPlugin::devicePresenceChanged()
{
    QPointer<TavroPlugin> self(this);
    emit deviceAvailabilityChanged();
    if (!self || !m_device || m_device->isPresent() || m_ascii.dialogOpen || m_aes67.dialogOpen)
        return;
    // Left set: the plug-in is about to be closed and no timeout box may follow.
    m_ascii.dialogOpen = true;
    m_aes67.dialogOpen = true;
    showDeviceLostDialog();
    if (!self)
        return;
    endStoreWait(false);
    emit pluginRequestClose();
}

void TavroPlugin::deviceDataChanged()
{
    emit deviceChanged();
}

void TavroPlugin::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    if (!m_device || m_device->name() != dev_name)
        return;
    const QByteArray word = replyWord(bytes);
    const Aside aside = asideFor(word);
    m_lastReplyNoWait = aside == Aside::NoWait;
    // A kept word goes with its late answer, also one that ends an idle wait. While its own
    // word is in flight the answer ends that wait, and one answer is still owed, the late one
    // or the retry's: set aside once it comes.
    if (aside == Aside::Owed)
        m_owedWords.removeOne(word);
    else if (aside == Aside::Late || (aside == Aside::None && !m_ascii.inFlight))
        m_lateWords.removeOne(word);
    else if (aside == Aside::None && m_lateWords.contains(word)) {
        m_lateWords.removeOne(word);
        m_owedWords.append(word);
    }
    if (aside != Aside::None)
        return;
    m_ascii.timer->stop();
    ++m_ascii.replies;
    const QString text = QString::fromUtf8(bytes);
    const bool nack = text.contains(QLatin1String("NACK"));
    const bool storeRefused = nack && refusesStore(bytes, asciiRequestInFlight());
    if (text.contains(QLatin1String("ACK"))) {
        if (!isUnloggedReply(text)) {
            emit logData(QStringLiteral("Command Response:"));
            emit logData(QStringLiteral("    %1 - %2").arg(dev_name, text));
        }
        if (!nack && text.contains(QLatin1String("ACK SAVE")))
            m_settingsChanged = false;
    }
    if (text.contains(QLatin1String("ACK SAVE")) || storeRefused)
        endStoreWait(!nack);

    QPointer<TavroPlugin> self(this);
    const quint64 reply = m_ascii.replies;
    if (nack) {
        if (text.contains(QLatin1String("NACK LOAD"))) {
            // The warning comes before the next request goes out; the channel stays marked
            // busy while the box is open, so nothing is sent from inside its event loop.
            QMessageBox box;
            box.setIcon(QMessageBox::Warning);
            box.setText(QStringLiteral("Warning:  Preset load from device."));
            box.setInformativeText(
                QStringLiteral("A preset was never stored to that location on the device."));
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            box.exec();
            if (!self)
                return;
            emit updateMainWindowStatus(
                QStringLiteral("Preset load from device failed...  (no preset saved)"));
        } else if (storeRefused) {
            // "Saving preset to device..." would otherwise stand for good: the user learns
            // the store failed, as a refused recall says so.
            emit updateMainWindowStatus(
                QStringLiteral("Preset save to device failed...  (refused by the device)"));
        }
    } else if (text.contains(QLatin1String("ACK SAVE"))) {
        emit updateMainWindowStatus(QStringLiteral("Preset saved to device."));
        emit updatePluginStatus(QStringLiteral("Device connected..."), false);
    } else if (text.contains(QLatin1String("ACK LOAD"))) {
        emit updateMainWindowStatus(QStringLiteral("Preset loaded from device."));
    }
    if (!self || m_ascii.replies != reply)
        return; // a later reply has already moved the queue on
    m_ascii.inFlight = false;
    processVelmarAsciiPendRequests();
}

void TavroPlugin::recvAES67Config(QString dev_name, QByteArray data)
{
    if (!m_device || m_device->name() != dev_name || !m_aes67.inFlight)
        return;
    const QByteArray &pending = m_aes67.pending.second;
    if (data.size() < 3 || pending.isEmpty() || data.at(2) != pending.at(0))
        return;
    m_aes67.timer->stop();
    ++m_aes67.replies;
    m_aes67.inFlight = false;
    processVelmarAES67PendRequests();
}

void TavroPlugin::recvAES67Status(QString, QByteArray) { }

void TavroPlugin::applyAES67Config(QString) { }

void TavroPlugin::handleMetering(QString, QVector<quint8>, QVector<quint8>) { }

// Takes the next request of an idle channel; false when there is none.
bool TavroPlugin::takeNext(Channel &channel, Request &next, bool &fromSecond)
{
    if (channel.inFlight)
        return false;
    fromSecond = false;
    if (!channel.first.isEmpty()) {
        next = channel.first.takeFirst();
    } else {
        QPointer<TavroPlugin> self(this);
        emit updateGuiData();
        if (!self || channel.inFlight || channel.second.isEmpty())
            return false;
        next = channel.second.takeFirst();
        fromSecond = true;
    }
    channel.pending = next;
    // Marked before the send: a receiver that answers at once must find the wait in place.
    channel.inFlight = true;
    channel.timer->start(m_replyTimeout);
    return true;
}

bool TavroPlugin::resend(Channel &channel)
{
    if (channel.pending.second.isEmpty()) {
        channel.inFlight = false;
        return false;
    }
    channel.inFlight = true;
    channel.timer->start(m_replyTimeout);
    return true;
}

void TavroPlugin::clear(Channel &channel)
{
    channel.timer->stop();
    channel.first.clear();
    channel.second.clear();
    channel.inFlight = false;
}

void TavroPlugin::processVelmarAsciiPendRequests()
{
    Request next;
    bool fromGet = false;
    if (!takeNext(m_ascii, next, fromGet))
        return;
    emit sendVelmarAsciiMsg(next.first, deviceType(), next.second);
    if (fromGet && next.second.startsWith("BTS"))
        return;
    emit logData(QStringLiteral("Command Request:"));
    emit logData(QStringLiteral("    %1 - %2").arg(next.first, QString::fromUtf8(next.second)));
}

void TavroPlugin::retryVelmarAsciiPendingRequest()
{
    if (resend(m_ascii))
        emit sendVelmarAsciiMsg(m_ascii.pending.first, deviceType(), m_ascii.pending.second);
}

void TavroPlugin::clearVelmarAsciiPendingRequest()
{
    clear(m_ascii);
    endStoreWait(false);
}

void TavroPlugin::processVelmarAES67PendRequests()
{
    Request next;
    bool fromSecond = false;
    if (takeNext(m_aes67, next, fromSecond))
        emit sendVelmarAES67Msg(next.first, deviceType(), next.second);
}

void TavroPlugin::retryVelmarAES67PendingRequest()
{
    if (resend(m_aes67))
        emit sendVelmarAES67Msg(m_aes67.pending.first, deviceType(), m_aes67.pending.second);
}

void TavroPlugin::clearVelmarAES67PendingRequest()
{
    clear(m_aes67);
}

void TavroPlugin::emitLogData(QString str)
{
    emit logData(str);
}

void TavroPlugin::setDebugFromFramework(bool debug)
{
    m_debug = debug;
    emit frameworkDebug();
}

bool TavroPlugin::getDebugFromFramework() const
{
    return m_debug;
}

bool TavroPlugin::getNoConnectFlag() const
{
    return m_noConnect;
}
