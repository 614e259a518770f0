/*
 * Builds the whole device list in the constructor, from the parent window's current interface text
 * and the records passed in. The values are copied into table items as text, so the table is a
 * snapshot and later changes need a new dialog.
 */
#include "CompromisedDevicesDialog.h"

#include "MainWindow.h"
#include "NetworkInterfaceDialog.h"

#include <VCompromisedDevice.h>
#include <VCompromisedDevices.h>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

Compromised_Devices_Dialog::Compromised_Devices_Dialog(
    int networkIndex, VCompromisedDevices *devices, QWidget *parent)
    : QDialog(parent)
    , m_networkIndex(networkIndex)
    , m_devices(devices)
    , m_mainWindow(parent)
{
    setFixedSize(560, 300);
    setWindowTitle("Compromised Device List");
    auto *layout = new QVBoxLayout(this);
    auto *networkRow = new QHBoxLayout;
    networkRow->addWidget(new QLabel("Active Network:", this));
    m_networkLabel = new QLabel("10.10.10.10", this);
    m_networkLabel->setObjectName("network_label");
    // The cast gives null for a null parent or one that is not a MainWindow. The label is then
    // emptied, so the address it was created with does not stay visible in either case.
    if (auto *window = qobject_cast<MainWindow *>(parent))
        m_networkLabel->setText(window->networkDialog()->currentInterfaceText());
    else
        m_networkLabel->clear();
    networkRow->addWidget(m_networkLabel, 1);
    layout->addLayout(networkRow);

    m_table = new QTableWidget(this);
    m_table->setObjectName("devs_tableWidget");
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({ "New Column", "MAC Address", "IP Address" });
    m_table->horizontalHeader()->setDefaultSectionSize(150);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);
    layout->addWidget(new QLabel("* These device(s) do not belong to your active subnet", this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // Only the present records: one that went absent is gone or back on the subnet, and the
    // note below would say of it what is no longer so.
    QVector<VCompromisedDevice *> records;
    // A null list is accepted and leaves the table with its headers and no rows.
    if (devices) {
        for (VCompromisedDevice *dev : devices->compromisedDevices()) {
            if (dev->isPresent())
                records.append(dev);
        }
    }
    // Sized from the filtered records: five records with two absent give three rows. setItem()
    // needs its row to exist, so this comes before the loop.
    m_table->setRowCount(records.size());
    for (int row = 0; row < records.size(); ++row) {
        const VCompromisedDevice *dev = records.at(row);
        // The table takes ownership of the items. The device name goes under the first header.
        m_table->setItem(row, 0, new QTableWidgetItem(dev->name()));
        m_table->setItem(row, 1, new QTableWidgetItem(dev->macAddress()));
        m_table->setItem(row, 2, new QTableWidgetItem(dev->address().toString()));
    }
}
