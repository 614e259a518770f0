#pragma once

#include "SerialPanel.h"

#include <QByteArray>
#include <QDialog>
#include <QSerialPortInfo>

class DevList;
class SerialLink;
class SerialTftp;
namespace Ui {
class UpdateDialog;
}

// Picks a serial panel's firmware image, checks it is made for this model and sends it.
class SerialUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    SerialUpdateDialog(const SerialModelValues &model, const QString &portName, QWidget *parent = nullptr);
    ~SerialUpdateDialog() override;

    // A panel's update: frees the port the user picked from the link, runs the dialog modal
    // over PARENT with the device's name in its list, and deletes it. The panel reconnects.
    static void runOver(QWidget *parent, SerialLink *link, const QString &pickedPort,
        const SerialModelValues &model, const QString &deviceName);

    void addDevice(const QString &name);
    DevList *deviceList() const { return m_list; }
    SerialTftp *transfer() const { return m_transfer; }
    // Reads and checks an image file as a pick in the file chooser does.
    bool chooseImage(const QString &path);

public slots:
    void on_select_file_pushButton_clicked();
    void on_StartUpdate_pushButton_clicked();
    void on_update();
    void update_finished();
    void on_close_pushButton_clicked();

private:
    QString settingsPath() const;

    const SerialModelValues m_model;
    Ui::UpdateDialog *ui;
    DevList *m_list;
    QString m_port;
    QString m_imagePath;
    QByteArray m_image;
    quint16 m_major = 0;
    quint16 m_minor = 0;
    SerialTftp *m_transfer = nullptr;
};
