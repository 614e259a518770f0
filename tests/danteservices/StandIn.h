// Runs tavro_dante_services on free loopback ports for a test.
#ifndef TST_DANTESERVICES_STANDIN_H
#define TST_DANTESERVICES_STANDIN_H

#include <QProcess>
#include <QString>
#include <QStringList>

// Launches the server process with port 0 for both services and learns the ports in use from its
// first output line. start() must return true before the port fields mean anything; stop(), also
// run on destruction, ends the process.
class StandIn
{
public:
    ~StandIn() { stop(); }

    bool start(const QString &interfaceName)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardOutput);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(TAVRO_STANDIN, {"--conmon-port", "0", "--config-port", "0", "--interface",
                                      interfaceName});
        if (!process.waitForStarted())
            return false;
        // Output may arrive in pieces, so it waits until a whole line is buffered; each wait lasts
        // up to 10 seconds.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000))
                return false;
        }
        // "conmon <port> config <port>"
        const QStringList words = QString::fromLatin1(process.readLine()).split(' ');
        if (words.size() != 4)
            return false;
        conmonPort = quint16(words[1].toUInt());
        configPort = quint16(words[3].trimmed().toUInt());
        // Unparsable numbers become 0, which counts as failure.
        return conmonPort && configPort;
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }

    QProcess process;
    quint16 conmonPort = 0;
    quint16 configPort = 0;
};

#endif
