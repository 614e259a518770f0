#pragma once

#include <QByteArray>
#include <QDialog>
#include <QHostAddress>
#include <QPointer>
#include <QString>

#include "VmTftp.h"

class DevList;
class QTimer;
class QUdpSocket;
class taDevice;

namespace Fensil {

namespace Ui {
class UpdateDialog;
}

// The PC side of a voice-cue upload: listens on the TFTP port for the device's read request
// and serves the file in 256-byte blocks, showing the progress in a one-row list.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 69;
    static constexpr int blockSize = VmTftp::DeviceBlockSize;
    // The largest image the dialog can serve.
    static constexpr qint64 maxImageBytes() { return VmTftp::maxImageBytes(blockSize); }

    explicit UpdateDialog(QWidget *parent = nullptr, quint16 port = defaultPort);
    // "Failed to update the image", centred on over.
    static void showFailure(QWidget *over);
    ~UpdateDialog() override;

    void setDevice(taDevice *device);
    void setImage(QString fileName, QByteArray image);
    // Whether the listener holds its port; a dialog that does not has told the user so.
    bool isListening() const { return m_listening; }
    VmTftp *tftpSender() const { return m_sender; }

signals:
    void signalTftpDone();

public slots:
    void handleTftpGet();
    void handleProgress(int percent);
    void handleFinished(bool failed);
    void handleStartTimeout();
    void handleTimeout();
    void on_update();
    void on_close_pushButton_clicked();

private:
    Ui::UpdateDialog *ui;
    DevList *m_list;
    QPointer<taDevice> m_device;
    QString m_fileName;
    QByteArray m_image;
    VmTftp *m_sender = nullptr;
    QUdpSocket *m_listener;
    QTimer *m_startTimer;
    bool m_listening = false;
};

} // namespace Fensil
