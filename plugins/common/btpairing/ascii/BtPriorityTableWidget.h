#pragma once

#include <QStringList>
#include <QTableWidget>

namespace BtPairingAscii {

class BtPriorityPairingDialog;

// The dialog's table: one row per paired source, its MAC with the protect check box and its
// name. A new list asks the device for each row's details through the dialog.
class BtPriorityTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit BtPriorityTableWidget(QWidget *parent = nullptr);

    void setDevName(QString name);
    void setMacList(QStringList macs);
    void setPairInfo(int row, bool keep, QString name);
    QString keepPairText(int row) const;

private:
    QString m_devName;
    QStringList m_macList;
    BtPriorityPairingDialog *m_dialog = nullptr;
};

} // namespace BtPairingAscii
