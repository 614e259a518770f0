/*
 * Rebuilds its rows from each Bluetooth status it is given and reports which ones are ticked.
 */
#include "BtPriorityTableWidget.h"

#include <QJsonArray>

namespace BtPairingJson {

BtPriorityTableWidget::BtPriorityTableWidget(QWidget *parent)
    : QTableWidget(parent)
{ }

// A missing or non-numeric "list_size" counts as 0; -1 also gives 0, and 12 gives 8.
int BtPriorityTableWidget::rowCountOf(const QJsonObject &status)
{
    const QJsonValue size = status.value(QLatin1String("list_size"));
    if (!size.isDouble())
        return 0;
    return qBound(0, size.toInt(), maxRows);
}

void BtPriorityTableWidget::setBtStatus(QJsonObject status)
{
    setRowCount(0);
    m_status = status;
    const int rows = rowCountOf(m_status);
    setRowCount(rows);
    const QJsonArray list = m_status.value(QLatin1String("list")).toArray();
    for (int i = 0; i < rows; ++i) {
        // When "list" is shorter than "list_size", at() yields an undefined value and toObject()
        // an empty object, so the row stays blank and without a box.
        const QJsonObject entry = list.at(i).toObject();
        auto *mac = new QTableWidgetItem(entry.value(QLatin1String("mac")).toString());
        if (entry.contains(QLatin1String("keep")))
            mac->setCheckState(entry.value(QLatin1String("keep")).toBool() ? Qt::Checked : Qt::Unchecked);
        setItem(i, 0, mac);
        setItem(i, 1, new QTableWidgetItem(entry.value(QLatin1String("name")).toString()));
    }
}

bool BtPriorityTableWidget::isKept(int row) const
{
    // An item that was never given a check state also reports Qt::Unchecked.
    const QTableWidgetItem *mac = item(row, 0);
    // A row without a box reads as unchecked.
    return mac && mac->checkState() != Qt::Unchecked;
}

} // namespace BtPairingJson
