#pragma once

#include <dante/conmon_client.h>

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <deque>
#include <functional>

class DanteDevices;
class VelmarDanteThread;

// A request that waits for the local server's answer; the expiry is on a monotonic clock.
struct ConmonPendingRequest
{
    uint32_t requestId = 0;
    qint64 expiry = 0;
    QString deviceName;
};

// The program's conmon client: commands and library-vendor bodies to Dante devices, their
// replies and metering back as signals. Lives and is called only on the Dante thread.
class VelmarDanteConmon : public QObject
{
    Q_OBJECT
public:
    VelmarDanteConmon(DanteDevices *devices, VelmarDanteThread *thread);
    ~VelmarDanteConmon() override;

    void setLibrary(dcl_t *dcl) { m_dcl = dcl; }
    aud_error_t start();
    aud_error_t stop();
    bool isStarted() const { return m_started; }
    // The vendor id travels with the command: the device list belongs to the GUI thread.
    aud_error_t sendAsciiCommand(
        QString deviceName, QByteArray command, QString vendorId = QString());
    aud_error_t sendControlBody(
        const conmon_message_body_t *body, uint16_t length, QString deviceName);
    // Sends what waited for room in the library's request table, in order, as far as there is
    // room now; the thread calls it after each pump, when answers have made room.
    void sendWaiting();
    int waitingCount() const { return int(m_waiting.size()); }
    QString getConmonVersion() const;
    QString servicesVersion() const { return getConmonVersion(); }
    bool checkTimeouts();
    // Enters a request that waits for its answer, expiring 3000 ms from now.
    void addPending(uint32_t id, const QString &deviceName);
    int pendingCount() const;

    // Milliseconds on a monotonic clock; tests replace it to move time without sleeping.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);
    static qint64 now();

    // Reply handling, reachable for tests without a server.
    void handleMakerReply(const QString &name, const uint8_t *body, uint16_t size);
    void handleLibraryReply(const QString &name, const conmon_message_body_t *body, uint16_t size);
    void handleMetering(const QString &name, const conmon_message_body_t *body, uint16_t size);
    void handleVendorMessage(const QString &name, const conmon_vendor_id_t *vendor,
        const conmon_message_body_t *body, uint16_t size);

signals:
    void productId(QByteArray id, QString manf_name, QString dev_name, uint32_t modelVer,
        QString modelName, uint32_t softwareVer, uint32_t firmwareVer, uint32_t cap);
    void danteInfo(QString dev_name, QString model_name, int upgradeType, uint32_t danteCap);
    void danteLockInfo(QString dev_name, bool locked);
    void handleMacAddress(QString dev_name, uint32_t ip_addr, QString mac);
    void paramLock(QString dev_name, bool locked);
    void mcuVersion(QString dev_name, uint32_t mcuVer);
    // Every maker reply as text (up to its first NUL) and as the whole body; plug-ins take the
    // bytes. The library-vendor reply 0x70 comes as bytes only.
    void commandResponse(QString dev_name, QString response);
    void commandResponse(QString dev_name, QByteArray bytes);
    void conmonTimeout(QString dev_name);
    void markStale(QString dev_name);
    void logData(QString msg);
    void meterData(QString name, QVector<quint8> first, QVector<quint8> second);

public slots:
    void subscribeMetering(QString name);
    void unSubscribeMetering(QString name);

private:
    static void onResponse(
        conmon_client_t *client, conmon_client_request_id_t id, aud_error_t result);
    static void onVendorMessage(conmon_client_t *client, conmon_channel_type_t type,
        conmon_channel_direction_t direction, const conmon_message_t *message,
        const conmon_message_body_t *body);
    static void onMeteringMessage(conmon_client_t *client, conmon_channel_type_t type,
        conmon_channel_direction_t direction, const conmon_message_t *message,
        const conmon_message_body_t *body);
    static QString senderName(conmon_client_t *client, const conmon_message_t *message);
    bool isPending(uint32_t id) const;
    // The id is read after the request call has filled it in.
    aud_error_t waitStartRequest(aud_error_t sent, const uint32_t &id);
    void waitSubscription(uint32_t id);
    void dropExpiredCommands();
    // One control message for a named device; a maker command's answer is waited for.
    struct Outgoing
    {
        QString deviceName;
        conmon_vendor_id_t vendor;
        QByteArray body;
        bool awaitsAnswer = false;
    };
    aud_error_t sendNow(const Outgoing &message);
    aud_error_t send(Outgoing message);
    bool roomToSend() const;

    VelmarDanteThread *m_thread;
    bool m_started = false;
    QString m_serverVersion;
    dcl_t *m_dcl = nullptr;
    conmon_client_t *m_client = nullptr;
    mutable QMutex m_mutex;
    QMap<uint32_t, ConmonPendingRequest> m_pending;
    DanteDevices *m_devices;
    // Messages the library refused for a full request table (more devices asked at once than
    // it holds), sent as its answers make room instead of being lost.
    std::deque<Outgoing> m_waiting;
    // Control messages sent and not yet answered by the server. A burst of a thousand at once
    // overruns a local server's socket of the system's default size (the rest are lost and
    // each waits out the library's time-out), so no more than this many are out at a time;
    // the server answers each within a millisecond or so.
    static constexpr int kMaxInFlight = 64;
    QSet<uint32_t> m_inFlight;
};
