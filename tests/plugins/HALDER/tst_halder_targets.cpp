// The target-list editor: rows and the "+" row, adding and naming, the address and port checks,
// the detail fields and removal.
#include "BoxAnswerer.h"
#include "DevicelistBuilder.h"
#include "DevicesBuilderForm.h"
#include "HalderDevList.h"
#include "MenuFixtures.h"
#include "ui_DevicesBuilderForm.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

class TstHalderTargets : public QObject
{
    Q_OBJECT

private slots:
    void rowsAndPlus()
    {
        Halder::DevList list;
        // The form works on the caller's list through a pointer, so the list is declared first and
        // outlives the form.
        DevicesBuilderForm form(&list);
        for (const char *n : { "Amp", "Rack", "Pool" })
            fixtures::addTarget(&list, n, "192.0.2.9", 23);
        // The targets were added behind the form's back, so it has to be told before its table
        // shows them.
        form.onMenuChanged();
        auto *m = form.tableModel();
        // Three targets and the "+" row make four rows.
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(m->index(3, 0).data().toString(), QStringLiteral("+"));
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("Rack"));
        fixtures::addTarget(&list, "Hall", "192.0.2.9", 23);
        form.onMenuChanged();
        // With a fourth target the row count stays at four: the "+" row gives way to it, so
        // nothing more can be added from the table.
        QCOMPARE(m->rowCount(), 4);
        // Removal acts on the chosen row, so a row is clicked first. With three targets left the
        // "+" row returns, and the table has four rows again.
        form.itemClicked(m->index(0, 0));
        form.on_remove_pushButton_clicked();
        QCOMPARE(list.count(), 3);
        QCOMPARE(m->rowCount(), 4);
    }

    void addAndName()
    {
        Halder::DevList list;
        DevicesBuilderForm form(&list);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy tab(&form, &DevicesBuilderForm::showTargetsTab);
        auto *m = form.tableModel();
        // The list is empty, so row 0 is the "+" row. Clicking it adds an unnamed target and opens
        // the name editor inside the table.
        form.itemClicked(m->index(0, 0));
        QCOMPARE(list.count(), 1);
        QCOMPARE(tab.size(), 1);
        auto *editor = form.findChild<QLineEdit *>(QString(), Qt::FindChildrenRecursively);
        QList<QLineEdit *> edits = form.form()->tableView->findChildren<QLineEdit *>();
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.first()->placeholderText(), QStringLiteral("{enter target name}"));
        // The limit equals the 16 bytes that the name has in a target record.
        QCOMPARE(edits.first()->maxLength(), 16);
        Q_UNUSED(editor)
        // A second "+" adds nothing while an unnamed target exists.
        form.itemClicked(m->index(1, 0));
        QCOMPARE(list.count(), 1);

        // From here on the delegate is called directly with a line edit of the test's own, so the
        // name checks run without typing into the table.
        auto *delegate = form.form()->tableView->itemDelegateForColumn(1);
        // Has to exist before the first check below, so that the warning boxes are recorded.
        BoxAnswerer boxes;
        // Escape leaves the unnamed target in the list.
        QTest::keyClick(edits.first(), Qt::Key_Escape);
        // The view may hide the closed editor first and delete it later, so either state counts as
        // closed, and the check is repeated until one is reached.
        QTRY_VERIFY(form.form()->tableView->findChildren<QLineEdit *>().isEmpty()
            || !form.form()->tableView->findChildren<QLineEdit *>().first()->isVisible());
        QCOMPARE(list.count(), 1);
        QLineEdit name;
        delegate->setModelData(&name, m, m->index(0, 1));
        QCOMPARE(boxes.titles(), QStringList { "Name Warning" });
        QVERIFY(boxes.texts().first().startsWith("The target name cannot be empty."));
        fixtures::addTarget(&list, "Amp", "192.0.2.9", 23);
        form.onMenuChanged();
        name.setText("Amp");
        delegate->setModelData(&name, m, m->index(0, 1));
        QVERIFY(boxes.texts().last().startsWith("The target name must be unique."));
        // The names "Amp" and "amp" may stand side by side, because the uniqueness check respects
        // case. The two boxes counted below are those of the empty and the repeated name.
        name.setText("amp");
        delegate->setModelData(&name, m, m->index(0, 1));
        QCOMPARE(list.entryAt(0)->name(), QStringLiteral("amp"));
        QCOMPARE(boxes.seen.size(), 2);
    }

    void addressAndPortChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // In order: a first part of 0, three parts, an IPv6 address, and a part above 255.
        for (const char *bad : { "0.1.2.3", "10.0.0", "fe80::1", "300.1.1.1" })
            QTest::newRow(bad) << "ip" << bad << false;
        QTest::newRow("10.0.0.1") << "ip" << "10.0.0.1" << true;
        // Plain dotted decimal only: the host-address parser reads hex and octal parts and
        // blanks, and would store another address than the one shown.
        for (const char *other : { "1.0x0a.2.3", "1.2.3.0377", " 10.0.0.1" })
            QTest::newRow(other) << "ip" << other << false;
        // 0 and 65536 lie just outside the valid range 1 to 65535, whose two ends are the accepted
        // rows.
        for (const char *bad : { "0", "65536", "abc" })
            QTest::newRow(bad) << "port" << bad << false;
        QTest::newRow("port 1") << "port" << "1" << true;
        QTest::newRow("port 65535") << "port" << "65535" << true;
    }

    void addressAndPortChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        Halder::DevList list;
        // The new target has no address and port 0, so a refused input is recognised by these
        // values staying as they are.
        list.onAddDev("Amp");
        DevicesBuilderForm form(&list);
        // Choosing the row ties the detail fields to this target; the slots below then write to
        // it.
        form.itemClicked(form.tableModel()->index(0, 1));
        QLineEdit *edit = field == "ip" ? form.form()->ctrl_ip_lineEdit : form.form()->ctrl_port_lineEdit;
        edit->setText(text);
        BoxAnswerer boxes;
        // setText() does not emit editingFinished, so the slot is called by hand after the text is
        // in place.
        if (field == "ip")
            form.on_ctrl_ip_lineEdit_editingFinished();
        else
            form.on_ctrl_port_lineEdit_editingFinished();
        // A box appears exactly when the input is refused, so both directions are checked at once.
        QCOMPARE(boxes.seen.isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(boxes.texts().first(), field == "ip" ? QStringLiteral("Invalid IP address") : QStringLiteral("Invalid port number"));
        if (field == "ip")
            QCOMPARE(list.entryAt(0)->ip().isNull(), !accepted);
        else
            QCOMPARE(list.entryAt(0)->port() != 0, accepted);
    }

    void detailFields()
    {
        Halder::DevList list;
        list.onAddDev("Amp");
        DevicesBuilderForm form(&list);
        auto *m = form.tableModel();
        form.itemClicked(m->index(0, 1));
        auto *ui = form.form();
        QVERIFY(ui->ctrl_ip_lineEdit->isEnabled());
        // The name is red while the target lacks an address or a port, and turns white once both
        // are set.
        QCOMPARE(m->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        ui->ctrl_ip_lineEdit->setText("192.0.2.50");
        form.on_ctrl_ip_lineEdit_editingFinished();
        ui->ctrl_port_lineEdit->setText("23");
        form.on_ctrl_port_lineEdit_editingFinished();
        QVERIFY(list.entryAt(0)->valid());
        QCOMPARE(m->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        // Clearing the control port keeps it; clearing the async port stores 0.
        ui->ctrl_port_lineEdit->clear();
        form.on_ctrl_port_lineEdit_editingFinished();
        QCOMPARE(int(list.entryAt(0)->port()), 23);
        // A port is stored first so that the 0 checked below must come from clearing the field and
        // is not just the start value.
        ui->async_port_lineEdit->setText("4000");
        form.on_async_port_lineEdit_editingFinished();
        ui->async_port_lineEdit->clear();
        form.on_async_port_lineEdit_editingFinished();
        QCOMPARE(int(list.entryAt(0)->asyncPort()), 0);
        form.on_ctrl_tcp_radioButton_clicked(true);
        QCOMPARE(list.entryAt(0)->proto(), 0);
        // The index of the combo box is stored unchanged as the type.
        form.on_dev_type_comboBox_currentIndexChanged(1);
        QCOMPARE(list.entryAt(0)->type(), 1);
    }
};

// The form and its editors are widgets, so this test needs a full application object.
QTEST_MAIN(TstHalderTargets)
#include "tst_halder_targets.moc"
