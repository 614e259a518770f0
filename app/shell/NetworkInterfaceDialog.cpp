/*
 * Fills a combo box with the machine's usable network interfaces, one row per accepted address,
 * after a "None" row whose data is -1. The chosen interface is kept as its system index, not as a
 * row number, so a refill can find it again among new rows. A choice made in the combo box and one
 * made by code both end in setSelectedIndex, which stores the index and moves the box to match.
 */
#include "NetworkInterfaceDialog.h"

#include "ShellPlatform.h"
#include "ui_NetworkInterfaceDialog.h"

#include <QNetworkInterface>

NetworkInterfaceDialog::NetworkInterfaceDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::NetworkInterfaceDialog)
{
    ui->setupUi(this);
    setModal(true);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    // Needs the combo box, so it comes after setupUi. The log lines of this first fill go out
    // before a caller can connect to logData.
    fillInterfaceList();
}

NetworkInterfaceDialog::~NetworkInterfaceDialog()
{
    delete ui;
}

void NetworkInterfaceDialog::fillInterfaceList()
{
    // With the slot still connected, adding "None" to the emptied box would make row 0 current and
    // overwrite m_selectedIndex with -1 before it is looked up below.
    disconnect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &NetworkInterfaceDialog::setSelectedIndexFromCombo);
    ui->comboBox->clear();
    ui->comboBox->addItem("None", -1);

    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        emit logData(QString("config name: %1 BearerName: %2 BearerFamily: %3")
                         .arg(iface.name())
                         .arg(iface.type() == QNetworkInterface::Ethernet ? "Ethernet" : "Other")
                         .arg(int(iface.type())));
        const auto flags = iface.flags();
        if (!iface.isValid() || flags.testFlag(QNetworkInterface::IsLoopBack)
            || flags.testFlag(QNetworkInterface::IsPointToPoint))
            continue;
        // Stands where the name test for "ethernet" stands on the original platform.
        const bool selectable = ShellPlatform::isSelectableInterface(
            flags, iface.type(), ShellPlatform::isWireless(iface.name()));
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QString address = entry.ip().toString();
            if (!ShellPlatform::isSelectableAddress(address))
                continue;
            const QString args = QString("idx(%1} - HumanReadableName: %2  -  Windows_Name: %3")
                                     .arg(iface.index())
                                     .arg(iface.humanReadableName(), iface.name());
            emit logData("***Found interface " + args);
            // An interface that is not selectable is still logged as found, but gets no row.
            if (!selectable)
                continue;
            emit logData("  Adding interface " + args);
            ui->comboBox->addItem(
                "[ " + address + " ]   " + iface.humanReadableName(), iface.index());
        }
    }

    int row = 0;
    // Both -1 and 0 mean no choice and lead to the "None" row. An earlier choice that has since
    // vanished gives row -1 and is stored as 0.
    if (m_selectedIndex != -1 && m_selectedIndex != 0)
        row = ui->comboBox->findData(m_selectedIndex);
    m_selectedIndex = row >= 0 ? ui->comboBox->itemData(row).toInt() : 0;
    setSelectedIndex(m_selectedIndex);
    connect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &NetworkInterfaceDialog::setSelectedIndexFromCombo);
}

void NetworkInterfaceDialog::setSelectedIndex(int idx)
{
    m_selectedIndex = idx;
    // Keeps setCurrentIndex from calling back into setSelectedIndexFromCombo.
    const QSignalBlocker block(ui->comboBox);
    ui->comboBox->setCurrentIndex(ui->comboBox->findData(idx));
}

void NetworkInterfaceDialog::setSelectedIndexFromCombo(int idx)
{
    // The box reports -1 when it has no current row; the stored choice then stays.
    if (idx >= 0)
        setSelectedIndex(ui->comboBox->itemData(idx).toInt());
}

bool NetworkInterfaceDialog::hasNoInterface() const
{
    // The "None" row counts as one.
    return ui->comboBox->count() <= 1;
}

bool NetworkInterfaceDialog::containsInterface(int idx) const
{
    // -1 would match the "None" row, which is no interface.
    return idx != -1 && ui->comboBox->findData(idx) >= 0;
}

QString NetworkInterfaceDialog::currentInterfaceText() const
{
    return ui->comboBox->currentText();
}

int NetworkInterfaceDialog::entryCount() const
{
    return ui->comboBox->count();
}
