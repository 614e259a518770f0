/*
 * Shows the pairing list of one device and sends back the keep flags the user chose. A BTPAIRLIST
 * reply sets the rows, upon which the table asks for the details of each MAC, and the BTPAIRINFO
 * replies are matched to their rows by MAC. The buttons and the close box only hide the dialog, so
 * the same object can be shown again.
 */
#include "BtPriorityPairingDialog.h"

#include "BtPriorityTableWidget.h"
#include "ReplyText.h"
#include "ui_BtPriorityPairingDialog.h"

#include <QCloseEvent>
#include <QPushButton>

namespace BtPairingAscii {

namespace {

// One info reply: "ACK BTPAIRINFO <mac> <name, may hold blanks> KEEP=<n>".
struct PairInfo
{
    bool valid = false;
    QString mac;
    QString name;
    bool keep = false;
};

// Reads from both ends, because the name may hold blanks: the MAC is word 3 and the name is what
// lies between it and KEEP. "ACK BTPAIRINFO AABB Car Kit KEEP=1" gives keepAt 13 and nameAt 5;
// dropping the blank before KEEP leaves seven characters, "Car Kit". The result stays invalid
// without a number after "KEEP=".
PairInfo readPairInfo(const QString &text)
{
    PairInfo info;
    const QStringList pieces = text.split(QLatin1Char(' '));
    if (pieces.size() < 3)
        return info;
    info.mac = pieces.at(2);
    // 15 is the length of "ACK BTPAIRINFO " with its last blank, so rest begins at the MAC.
    const QString rest = text.mid(15);
    const int keepAt = rest.indexOf(QLatin1String("KEEP"));
    const int eq = keepAt < 0 ? -1 : rest.indexOf(QLatin1Char('='), keepAt);
    if (eq < 0)
        return info;
    bool ok = false;
    const int keep = rest.mid(eq + 1).section(QLatin1Char('='), 0, 0).toInt(&ok);
    if (!ok)
        return info;
    const int nameAt = info.mac.size() + 1;
    int nameEnd = keepAt;
    if (nameEnd > nameAt && rest.at(nameEnd - 1) == QLatin1Char(' '))
        --nameEnd;
    // A negative length would make mid() return all the remaining text, hence the lower bound of
    // 0.
    info.name = rest.mid(nameAt, qMax(0, nameEnd - nameAt));
    info.keep = keep != 0;
    info.valid = true;
    return info;
}

} // namespace

BtPriorityPairingDialog::BtPriorityPairingDialog(QString devName, QWidget *parent)
    : QDialog(parent)
    , m_devName(devName)
    , ui(new Ui_BtPriorityPairingDialog)
{
    ui->setupUi(this);
    hide();
    ui->tableWidget->setDevName(devName);
    ui->tableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    ui->tableWidget->setSelectionBehavior(QAbstractItemView::SelectItems);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Apply Changes"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Discard Changes"));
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

void BtPriorityPairingDialog::handleAsciiResponse(QString devName, QByteArray reply)
{
    if (devName != m_devName)
        return;
    const QString text = ReplyText::line(reply, ReplyText::Decoding::Latin1);
    // Only positive replies count: a refusal also holds the words of the positive one.
    if (text.startsWith(QLatin1String("ACK BTPAIRLIST"))) {
        const QStringList pieces = text.split(QLatin1Char(' '));
        // A reply without MACs gives an empty list and clears the table. The list is stored before
        // the table asks for details, as the info replies are looked up in it.
        m_macList = pieces.mid(2);
        ui->tableWidget->setMacList(m_macList);
    } else if (text.startsWith(QLatin1String("ACK BTPAIRINFO "))) {
        const PairInfo info = readPairInfo(text);
        // An unreadable reply, or one for a MAC that is not in the current list, changes no row.
        const int row = info.valid ? m_macList.indexOf(info.mac) : -1;
        if (row >= 0)
            ui->tableWidget->setPairInfo(row, info.keep, info.name);
    }
}

void BtPriorityPairingDialog::on_buttonBox_accepted()
{
    if (m_macList.isEmpty())
        return;
    // Every row goes out, described or not, so a tick the user set is never dropped.
    for (int row = 0; row < m_macList.size(); ++row) {
        emit sendVelmarAsciiSetRequest(m_devName,
            QStringLiteral("BTKEEPPAIR %1\r").arg(ui->tableWidget->keepPairText(row)).toLatin1(),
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
    hide();
    // Ignoring the event keeps Qt from closing the dialog on top of the hide.
    event->ignore();
}

} // namespace BtPairingAscii
