#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QString>

namespace BtPairingJson {

class Ui_BtPriorityPairingDialog;

// The pairing list of a JSON Bluetooth device with a protect flag per source. It asks the
// device nothing: the window hands it the Bluetooth status it reads anyway, and Apply writes
// each row's flag to "/status/bluetooth/list/<row>/keep".
class BtPriorityPairingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BtPriorityPairingDialog(QString devName, QWidget *parent = nullptr);
    ~BtPriorityPairingDialog() override;

    void setDevName(QString name);
    QString devName() const { return m_devName; }
    void setBtStatus(QJsonObject status);
    QJsonObject btStatus() const { return m_status; }

signals:
    void sendVelmarAsciiSetRequest(QString devname, QByteArray bytes, bool persistentData = false);

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Ui_BtPriorityPairingDialog *ui = nullptr;
    QString m_devName;
    QJsonObject m_status;
};

} // namespace BtPairingJson
