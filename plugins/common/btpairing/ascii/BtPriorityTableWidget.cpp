/*
 * Keeps one table row per MAC and turns a row back into the text of a keep command. setMacList()
 * rebuilds the rows and emits the detail requests through the dialog's own signal; setPairInfo()
 * fills a row in when its answer comes. The device name has to be set before the list, since it
 * goes into those requests.
 */
#include "BtPriorityTableWidget.h"

#include "BtPriorityPairingDialog.h"

#include <QHeaderView>

namespace BtPairingAscii {

// The cast succeeds only when the dialog is the direct parent; with another parent the rows still
// appear but no details are requested.
BtPriorityTableWidget::BtPriorityTableWidget(QWidget *parent)
    : QTableWidget(parent)
    , m_dialog(qobject_cast<BtPriorityPairingDialog *>(parent))
{ }

void BtPriorityTableWidget::setDevName(QString name)
{
    m_devName = name;
}

void BtPriorityTableWidget::setMacList(QStringList macs)
{
    setRowCount(0);
    m_macList = macs;
    for (int i = 0; i < macs.size(); ++i) {
        insertRow(i);
        if (m_dialog)
            emit m_dialog->sendVelmarAsciiGetRequest(
                m_devName, QStringLiteral("BTPAIRINFO %1\r").arg(macs.at(i)).toLatin1());
    }
    for (int i = 0; i < macs.size(); ++i) {
        auto *mac = new QTableWidgetItem(macs.at(i));
        mac->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        mac->setCheckState(Qt::Unchecked);
        setItem(i, 0, mac);
        auto *name = new QTableWidgetItem(QString());
        name->setFlags(Qt::ItemIsEnabled);
        setItem(i, 1, name);
    }
}

void BtPriorityTableWidget::setPairInfo(int row, bool keep, QString name)
{
    if (row < 0 || row >= rowCount())
        return;
    if (QTableWidgetItem *mac = item(row, 0))
        mac->setCheckState(keep ? Qt::Checked : Qt::Unchecked);
    if (QTableWidgetItem *cell = item(row, 1))
        cell->setText(name);
}

// Gives the MAC and the flag, such as "AABB 1" for a ticked row.
QString BtPriorityTableWidget::keepPairText(int row) const
{
    const QTableWidgetItem *mac = item(row, 0);
    const bool keep = mac && mac->checkState() != Qt::Unchecked;
    return QStringLiteral("%1 %2").arg(m_macList.value(row), keep ? "1" : "0");
}

} // namespace BtPairingAscii
