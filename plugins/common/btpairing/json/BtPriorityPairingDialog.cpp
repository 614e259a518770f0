/*
 * Passes a Bluetooth status on to the table and, on Apply, sends one set request per row with the
 * state of its box. Rows are addressed by their index in the status list, so the table must keep
 * the order of that list.
 */
#include "BtPriorityPairingDialog.h"

#include "JsonRequests.h"
#include "ui_BtPriorityPairingDialog.h"

#include <QCloseEvent>
#include <QPushButton>

namespace BtPairingJson {

BtPriorityPairingDialog::BtPriorityPairingDialog(QString devName, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_BtPriorityPairingDialog)
    , m_devName(devName)
{
    ui->setupUi(this);
    hide();
    ui->tableWidget->setDevName(m_devName);
    ui->tableWidget->setSelectionBehavior(QAbstractItemView::SelectItems);
    ui->tableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    ui->tableWidget->horizontalHeader()->setVisible(true);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Apply Changes"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Discard Changes"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

BtPriorityPairingDialog::~BtPriorityPairingDialog()
{
    delete ui;
}

void BtPriorityPairingDialog::setDevName(QString name)
{
    if (name == m_devName)
        return;
    m_devName = name;
    ui->tableWidget->setDevName(name);
}

// The dialog keeps its own copy because Apply takes the row count from it.
void BtPriorityPairingDialog::setBtStatus(QJsonObject status)
{
    m_status = status;
    ui->tableWidget->setBtStatus(status);
}

void BtPriorityPairingDialog::on_buttonBox_accepted()
{
    // Before the first status the count is 0 and nothing is sent. With three rows the requests go
    // to list/0/keep, list/1/keep and list/2/keep.
    const int rows = qMin(BtPriorityTableWidget::rowCountOf(m_status), ui->tableWidget->rowCount());
    for (int i = 0; i < rows; ++i) {
        emit sendVelmarAsciiSetRequest(m_devName,
            JsonRequests::setBuilt(QStringLiteral("/status/bluetooth/list/%1/keep").arg(i), ui->tableWidget->isKept(i)),
            false);
    }
    hide();
}

void BtPriorityPairingDialog::on_buttonBox_rejected()
{
    hide();
}

void BtPriorityPairingDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

} // namespace BtPairingJson
