#pragma once

#include <QDialog>

class VCompromisedDevices;
class QLabel;
class QTableWidget;

// The devices seen on the chosen network whose address lies outside the PC's subnet.
class Compromised_Devices_Dialog : public QDialog
{
    Q_OBJECT
public:
    Compromised_Devices_Dialog(int networkIndex, VCompromisedDevices *devices, QWidget *parent);

    QTableWidget *table() const { return m_table; }
    QLabel *networkLabel() const { return m_networkLabel; }

private:
    int m_networkIndex;
    VCompromisedDevices *m_devices;
    QWidget *m_mainWindow;
    QLabel *m_networkLabel;
    QTableWidget *m_table;
};
