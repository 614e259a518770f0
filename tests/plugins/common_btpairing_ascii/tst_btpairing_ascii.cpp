/*
 * Checks the Bluetooth pairing dialog by handing it device replies as text and reading its table
 * and signals; no device is involved. A BTPAIRLIST reply replaces the rows and makes the dialog
 * ask for BTPAIRINFO once per address, and each answer fills in the name and tick of the matching
 * row. Accepting the dialog sends one BTKEEPPAIR command per row, while cancelling or closing
 * sends none. Replies count only if they carry the dialog's current device name, and a list has to
 * come before the details that refer to it.
 */
#include <QtTest>

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QPushButton>

#include "BtPriorityPairingDialog.h"
#include "BtPriorityTableWidget.h"

using namespace BtPairingAscii;

namespace {

// The dialog is declared first because the spies and the table lookup are initialised from it, in
// declaration order. The table pointer belongs to the dialog.
struct Dialog
{
    BtPriorityPairingDialog dialog { "Bt-1" };
    QSignalSpy gets { &dialog, &BtPriorityPairingDialog::sendVelmarAsciiGetRequest };
    QSignalSpy sets { &dialog, &BtPriorityPairingDialog::sendVelmarAsciiSetRequest };
    BtPriorityTableWidget *table = dialog.findChild<BtPriorityTableWidget *>("tableWidget");

    void reply(const QByteArray &text, const QString &dev = "Bt-1")
    {
        dialog.handleAsciiResponse(dev, text);
    }
    // Gives each request as "device|command", so one comparison covers both target and text.
    QStringList requested() const
    {
        QStringList out;
        for (const QList<QVariant> &c : gets)
            out << c.at(0).toString() + "|" + c.at(1).toByteArray();
        return out;
    }
    // Appends "!" when the third signal argument is true. The expected lists contain none, so that
    // flag has to be false.
    QStringList applied() const
    {
        QStringList out;
        for (const QList<QVariant> &c : sets)
            out << c.at(1).toByteArray() + (c.at(2).toBool() ? "!" : "");
        return out;
    }
};

// The trailing CR LF must not become part of the third address.
const QByteArray list = "ACK BTPAIRLIST 00:11:22:33:44:55 66:77:88:99:AA:BB C0:FF:EE:00:00:01\r\n";

} // namespace

class TestBtPairingAscii : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void listReplies_data();
    void listReplies();
    void infoReplies_data();
    void infoReplies();
    void applyWritesEveryRow();
    void discardAndClose();
};

void TestBtPairingAscii::form()
{
    Dialog d;
    QVERIFY(d.table);
    QCOMPARE(d.dialog.windowTitle(), QStringLiteral("Bluetooth Pairing Priority"));
    QCOMPARE(d.dialog.size(), QSize(656, 456));
    QVERIFY(!(d.dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(d.dialog.isHidden());
    auto *box = d.dialog.findChild<QDialogButtonBox *>("buttonBox");
    QCOMPARE(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Apply Changes"));
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Discard Changes"));
    QCOMPARE(d.table->horizontalHeaderItem(0)->text(),
        QStringLiteral("[Protect Enable] -  Mac Address"));
    QCOMPARE(d.table->horizontalHeaderItem(1)->text(), QStringLiteral("Device Name"));
    // Cell text cannot be typed over, but check boxes still toggle, since Qt handles them apart
    // from editing.
    QCOMPARE(d.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(d.table->selectionMode(), QAbstractItemView::NoSelection);
}

void TestBtPairingAscii::listReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("rows");
    // Rows that expect "old" are replies to be ignored: the row put in beforehand has to remain.
    QTest::newRow("three") << list << "Bt-1"
                           << QStringList { "00:11:22:33:44:55", "66:77:88:99:AA:BB",
                                  "C0:FF:EE:00:00:01" };
    QTest::newRow("none") << QByteArray("ACK BTPAIRLIST\r") << "Bt-1" << QStringList();
    // Two spaces in a row enclose an empty entry, which gets a table row and a request of its own.
    QTest::newRow("empty entry") << QByteArray("ACK BTPAIRLIST A  B") << "Bt-1"
                                 << QStringList { "A", "", "B" };
    QTest::newRow("refused") << QByteArray("NACK BTPAIRLIST X Y") << "Bt-1"
                             << QStringList { "old" };
    QTest::newRow("other device") << list << "Bt-2" << QStringList { "old" };
    QTest::newRow("other word") << QByteArray("ACK BTS 2") << "Bt-1" << QStringList { "old" };
}

void TestBtPairingAscii::listReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, device);
    QFETCH(QStringList, rows);
    Dialog d;
    // Puts one known row in the table; the request it causes is then cleared so that it is not
    // counted.
    d.reply("ACK BTPAIRLIST old");
    d.gets.clear();
    d.reply(reply, device);
    QStringList shown;
    QStringList expected;
    for (int r = 0; r < d.table->rowCount(); ++r) {
        shown << d.table->item(r, 0)->text();
        // Until its details arrive, a row is unticked and has no name.
        QCOMPARE(d.table->item(r, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(d.table->item(r, 1)->text(), QString());
    }
    QCOMPARE(shown, rows);
    // An ignored reply must not cause requests, so the expected list stays empty for "old".
    if (rows != QStringList { "old" }) {
        for (const QString &mac : rows)
            expected << "Bt-1|BTPAIRINFO " + mac + "\r";
    }
    QCOMPARE(d.requested(), expected);
}

void TestBtPairingAscii::infoReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("row"); // -1: nothing changes
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("name");
    // The name is all the text between address and KEEP, so it may contain spaces.
    QTest::newRow("car kit kept") << QByteArray(
        "ACK BTPAIRINFO 66:77:88:99:AA:BB Car Kit KEEP=1\r\n")
                                  << 1 << true << "Car Kit";
    QTest::newRow("not kept") << QByteArray("ACK BTPAIRINFO 00:11:22:33:44:55 Phone KEEP=0") << 0
                              << false << "Phone";
    // Any number other than 0 seen here ticks the row, not just 1.
    QTest::newRow("two") << QByteArray("ACK BTPAIRINFO C0:FF:EE:00:00:01 Tab KEEP=2") << 2 << true
                         << "Tab";
    // The name stops at the first KEEP, so "MyKEEPer" is shown as "My", while the tick follows
    // KEEP=1.
    QTest::newRow("KEEP in the name")
        << QByteArray("ACK BTPAIRINFO C0:FF:EE:00:00:01 MyKEEPer KEEP=1") << 2 << true << "My";
    QTest::newRow("refused") << QByteArray("NACK BTPAIRINFO 00:11:22:33:44:55") << -1 << false
                             << "";
    QTest::newRow("not listed") << QByteArray("ACK BTPAIRINFO 12:34:56:78:9A:BC Car KEEP=1") << -1
                                << false << "";
    QTest::newRow("no KEEP") << QByteArray("ACK BTPAIRINFO 00:11:22:33:44:55 Car") << -1 << false
                             << "";
    QTest::newRow("KEEP without number")
        << QByteArray("ACK BTPAIRINFO 00:11:22:33:44:55 Car KEEP=x") << -1 << false << "";
    QTest::newRow("too short") << QByteArray("ACK BTPAIRINFO") << -1 << false << "";
}

void TestBtPairingAscii::infoReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, row);
    QFETCH(bool, keep);
    QFETCH(QString, name);
    Dialog d;
    d.reply(list);
    d.reply(reply);
    // All three rows are checked, so a reply that also altered a neighbour would fail. With row -1
    // none may change.
    for (int r = 0; r < 3; ++r) {
        const bool hit = r == row;
        QCOMPARE(d.table->item(r, 0)->checkState() == Qt::Checked, hit && keep);
        QCOMPARE(d.table->item(r, 1)->text(), hit ? name : QString());
    }
}

void TestBtPairingAscii::applyWritesEveryRow()
{
    Dialog d;
    d.dialog.show();
    d.reply(list);
    d.reply("ACK BTPAIRINFO 00:11:22:33:44:55 Phone KEEP=0");
    d.reply("ACK BTPAIRINFO C0:FF:EE:00:00:01 Car Kit KEEP=1");
    // The user's tick overrides the KEEP=0 just received. Row 2 is ticked by its reply alone and
    // is written as well.
    d.table->item(0, 0)->setCheckState(Qt::Checked);
    // Row 1 was never described; the user's tick on it goes out with the others.
    d.table->item(1, 0)->setCheckState(Qt::Checked);
    d.dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(d.applied(),
        QStringList({ "BTKEEPPAIR 00:11:22:33:44:55 1\r", "BTKEEPPAIR 66:77:88:99:AA:BB 1\r",
            "BTKEEPPAIR C0:FF:EE:00:00:01 1\r" }));
    QVERIFY(d.dialog.isHidden());
    QCOMPARE(d.sets.at(0).at(0).toString(), QStringLiteral("Bt-1"));

    // A renamed device: requests and replies go by the new name.
    d.dialog.setDevName("Bt-9");
    d.gets.clear();
    // The same list under the old name "Bt-1" must now be ignored.
    d.reply(list);
    QVERIFY(d.gets.isEmpty());
    d.reply("ACK BTPAIRLIST AA", "Bt-9");
    QCOMPARE(d.requested(), QStringList { "Bt-9|BTPAIRINFO AA\r" });
    d.sets.clear();
    // An empty list removes the rows, so accepting has nothing to write.
    d.reply("ACK BTPAIRLIST", "Bt-9");
    d.dialog.on_buttonBox_accepted();
    QVERIFY(d.sets.isEmpty());
}

void TestBtPairingAscii::discardAndClose()
{
    Dialog d;
    d.dialog.show();
    d.reply(list);
    d.reply("ACK BTPAIRINFO 00:11:22:33:44:55 Phone KEEP=0");
    d.table->item(0, 0)->setCheckState(Qt::Checked);
    d.dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(d.dialog.isHidden());
    QVERIFY(d.sets.isEmpty());
    // Cancelling only hides the dialog without sending; the tick stays in the table.
    QCOMPARE(d.table->item(0, 0)->checkState(), Qt::Checked);
    d.dialog.show();
    QCloseEvent close;
    QApplication::sendEvent(&d.dialog, &close);
    // The dialog refuses the close event and hides itself instead, so it can be shown again later.
    QVERIFY(!close.isAccepted());
    QVERIFY(d.dialog.isHidden());
}

QTEST_MAIN(TestBtPairingAscii)
#include "tst_btpairing_ascii.moc"
