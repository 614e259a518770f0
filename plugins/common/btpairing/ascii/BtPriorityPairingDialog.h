#pragma once

#include <QDialog>
#include <QStringList>

namespace BtPairingAscii {

class Ui_BtPriorityPairingDialog;

// The pairing list of a Bluetooth panel device with a protect (KEEP) flag per source, read with
// BTPAIRLIST / BTPAIRINFO and written back with BTKEEPPAIR, through the two request signals.
class BtPriorityPairingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BtPriorityPairingDialog(QString devName, QWidget *parent = nullptr);
    ~BtPriorityPairingDialog() override;

    void handleAsciiResponse(QString devName, QByteArray reply);
    void setDevName(QString name);
    QString devName() const { return m_devName; }
    QStringList macList() const { return m_macList; }

signals:
    void sendVelmarAsciiGetRequest(QString devname, QByteArray bytes);
    void sendVelmarAsciiSetRequest(QString devname, QByteArray bytes, bool persistentData);

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_devName;
    QStringList m_macList;
    Ui_BtPriorityPairingDialog *ui = nullptr;
};

} // namespace BtPairingAscii
