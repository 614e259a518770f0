/*
 * Checks the input rules for network settings: IP addresses, ports and device names typed into
 * line edits, the switch between static and DHCP addressing, and the question asked before a
 * reboot. The field tests put text into a shown window, call the check, and compare its result
 * with the field's text, the focus and the message box. While a box is open the checked field must
 * not emit signals, since a handler could otherwise start another check from inside the first. The
 * box recorder has to exist before each check, because the boxes are modal.
 */
#include <QtTest>

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include "BoxAnswerer.h"
#include "NetSettings.h"

namespace {

// A shown window with the field under test and a second field that holds the focus.
struct Form
{
    // The window is declared before the fields because members are built in this order and both
    // fields take it as parent. As their parent it also deletes them.
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    QLineEdit *other = new QLineEdit(&window);

    bool open(const QString &text)
    {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // The focus starts on the other field, so finding it on the checked field later proves
        // that the check moved it there. The text is set before a test connects its counters and
        // is therefore not counted.
        other->setFocus();
        field->setText(text);
        return true;
    }
};

} // namespace

class TestNetSettings : public QObject
{
    Q_OBJECT

private slots:
    void ipCheck_data();
    void ipCheck();
    void portCheck_data();
    void portCheck();
    void nameCheck_data();
    void nameCheck();
    void staticPort_data();
    void staticPort();
    void confirmReboot_data();
    void confirmReboot();
};

// The after column is the text expected in the field once the check is done. It differs from the
// input in one row only: an empty field with zeros allowed is filled with 0.0.0.0.
void TestNetSettings::ipCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowZero");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("after");
    QTest::newRow("address") << "192.0.2.10" << false << true << "192.0.2.10";
    QTest::newRow("multicast") << "239.255.0.1" << false << true << "239.255.0.1";
    QTest::newRow("top of range") << "255.255.255.255" << false << true << "255.255.255.255";
    QTest::newRow("zeros refused") << "0.0.0.0" << false << false << "0.0.0.0";
    QTest::newRow("zeros allowed") << "0.0.0.0" << true << true << "0.0.0.0";
    // With zeros not allowed, a first part of 0 is enough to refuse an address, not just all four.
    QTest::newRow("leading zero part") << "0.1.2.3" << false << false << "0.1.2.3";
    QTest::newRow("empty allowed becomes zeros") << "" << true << true << "0.0.0.0";
    QTest::newRow("empty refused") << "" << false << false << "";
    QTest::newRow("five parts") << "300.1.1.1.7" << false << false << "300.1.1.1.7";
    // Every part is in range and zeros are allowed, so only the number of parts can refuse this
    // one. In the row above, 300 would be refused as well.
    QTest::newRow("five small parts") << "10.1.1.1.7" << true << false << "10.1.1.1.7";
    QTest::newRow("three parts") << "10.1.1" << false << false << "10.1.1";
    QTest::newRow("letters") << "1.a.b.c" << false << false << "1.a.b.c";
    QTest::newRow("256") << "10.0.0.256" << false << false << "10.0.0.256";
    QTest::newRow("empty part") << "10..0.1" << false << false << "10..0.1";
    QTest::newRow("sign") << "10.+1.0.1" << false << false << "10.+1.0.1";
    QTest::newRow("blank") << "10.0.0.1 " << false << false << "10.0.0.1 ";
    // 0001 has the value 1, which is in range, but a part may have at most three digits.
    QTest::newRow("four digits") << "10.0.0.0001" << false << false << "10.0.0.0001";
}

void TestNetSettings::ipCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, allowZero);
    QFETCH(bool, valid);
    QFETCH(QString, after);
    // The text check refuses an empty string even when zeros are allowed; it is the field check
    // that turns it into 0.0.0.0. Hence the extra condition for that one row.
    QCOMPARE(isValidIpText(text, allowZero), valid && !text.isEmpty());

    Form form;
    QVERIFY(form.open(text));
    QLineEdit *field = form.field;
    QLineEdit *other = form.other;
    QWidget &window = form.window;
    int changes = 0;
    connect(field, &QLineEdit::textChanged, [&] { ++changes; });
    // A line edit emits editingFinished when it loses the focus, which happens to this field when
    // the box opens or the focus moves. The counter shows whether that gets through.
    connect(other, &QLineEdit::editingFinished, [&] { ++changes; });
    BoxAnswerer boxes;
    // The hook runs while the box is open. QVERIFY returns only from the lambda here, but the test
    // is still marked as failed.
    boxes.whileOpen = [&](const BoxAnswerer::Seen &) {
        QVERIFY(field->signalsBlocked());
    };
    QCOMPARE(checkIpLineEdit(field, allowZero), valid);
    QCOMPARE(field->text(), after);
    if (valid) {
        QVERIFY(boxes.seen.isEmpty());
    } else {
        QCOMPARE(boxes.titles(), QStringList { "Invalid entry" });
        QCOMPARE(boxes.texts(), QStringList { "Invalid IP address" });
        QCOMPARE(boxes.seen.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(boxes.seen.first().defaultButton, QMessageBox::Ok);
        QVERIFY(!field->signalsBlocked());
        QCOMPARE(window.focusWidget(), static_cast<QWidget *>(field));
        // The counters matter only after a refusal. In a valid row the text may rightly change,
        // when an empty field is filled.
        QCOMPARE(changes, 0);
    }
}

// Valid ports run from 1 to 65535, with both ends and their outer neighbours tested. "0x50" would
// be 80 if the prefix were understood, but only decimal digits count.
void TestNetSettings::portCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("65535") << "65535" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("65536") << "65536" << false;
    QTest::newRow("-1") << "-1" << false;
    QTest::newRow("abc") << "abc" << false;
    QTest::newRow("hex") << "0x50" << false;
    QTest::newRow("empty") << "" << false;
}

void TestNetSettings::portCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidPortText(text), valid);

    Form form;
    QVERIFY(form.open(text));
    QLineEdit *field = form.field;
    QLineEdit *other = form.other;
    QWidget &window = form.window;
    BoxAnswerer boxes;
    // Both fields must be silent during the box: the checked one, and the one that loses the focus
    // to it. The checks after the call make sure that neither stays blocked.
    boxes.whileOpen = [&](const BoxAnswerer::Seen &) {
        QVERIFY(field->signalsBlocked());
        QVERIFY(other->signalsBlocked());
    };
    QCOMPARE(checkPortLineEdit(field), valid);
    // A refused port stays in the field, so the user can correct it; only a refused name is
    // cleared.
    QCOMPARE(field->text(), text);
    if (valid) {
        QVERIFY(boxes.seen.isEmpty());
    } else {
        QCOMPARE(boxes.titles(), QStringList { "Invalid entry" });
        QCOMPARE(boxes.texts(), QStringList { "Invalid port number" });
        QCOMPARE(boxes.seen.first().defaultButton, QMessageBox::Ok);
        QVERIFY(!field->signalsBlocked());
        QVERIFY(!other->signalsBlocked());
        QCOMPARE(window.focusWidget(), static_cast<QWidget *>(field));
    }
}

void TestNetSettings::nameCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "Stage-Left_2" << true;
    QTest::newRow("empty") << "" << true;
    // Only the space character is refused, so a tab passes, and so does an empty name.
    QTest::newRow("tab is not a blank") << "Stage\tLeft" << true;
    QTest::newRow("inner blank") << "Stage Left" << false;
    QTest::newRow("trailing blank") << "Stage " << false;
}

void TestNetSettings::nameCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    Form form;
    QVERIFY(form.open(text));
    QLineEdit *field = form.field;
    QWidget &window = form.window;
    int changes = 0;
    connect(field, &QLineEdit::textChanged, [&] { ++changes; });
    BoxAnswerer boxes;
    boxes.whileOpen = [&](const BoxAnswerer::Seen &) { QVERIFY(field->signalsBlocked()); };
    QCOMPARE(checkNameLineEdit(field), valid);
    if (valid) {
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(field->text(), text);
    } else {
        QCOMPARE(boxes.titles(), QStringList { "Invalid entry" });
        QCOMPARE(boxes.texts(), QStringList { "Device names cannot contain spaces" });
        QCOMPARE(boxes.seen.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(boxes.seen.first().defaultButton, QMessageBox::Ok);
        // The field is emptied while its signals are blocked. Listeners to textChanged therefore
        // hear nothing, which the zero count below confirms, and must not rely on that signal to
        // notice the cleared name.
        QVERIFY(field->text().isEmpty());
        QVERIFY(!field->signalsBlocked());
        QCOMPARE(window.focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(changes, 0);
    }
}

// The applied column is the number of times the callback must run. That is once, and only when
// static addressing is switched off while the stored mode is still "static"; in the other rows
// there is nothing to apply at once.
void TestNetSettings::staticPort_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("storedMode");
    QTest::addColumn<int>("applied");
    QTest::newRow("on") << true << "static" << 0;
    QTest::newRow("off, stored static") << false << "static" << 1;
    QTest::newRow("off, stored DHCP") << false << "DHCP" << 0;
    QTest::newRow("off, nothing stored") << false << QString() << 0;
}

void TestNetSettings::staticPort()
{
    QFETCH(bool, checked);
    QFETCH(QString, storedMode);
    QFETCH(int, applied);
    QWidget window;
    QLineEdit *fields[] = { new QLineEdit("192.0.2.7", &window), new QLineEdit("255.255.255.0", &window),
        new QLineEdit("192.0.2.1", &window) };
    auto *apply = new QPushButton(&window);
    apply->setEnabled(true);
    QJsonObject stored;
    // A null mode leaves the stored object without a "value" entry, which must count as not
    // static.
    if (!storedMode.isNull())
        stored.insert("value", QJsonObject { { "ip_mode", storedMode } });
    int calls = 0;
    staticPortClicked(fields[0], fields[1], fields[2], apply, stored, checked, [&] { ++calls; });
    QCOMPARE(calls, applied);
    for (QLineEdit *f : fields) {
        QCOMPARE(f->isEnabled(), checked);
        QCOMPARE(f->text() == "0.0.0.0", !checked);
    }
    QCOMPARE(apply->isEnabled(), checked);

    // The addresses are passed on as given even for DHCP; only ip_mode depends on the switch. The
    // parentheses around the expected object keep its commas from splitting the macro's arguments.
    const QJsonObject value = portNetworkValue(checked, "192.0.2.7", "255.255.255.0", "192.0.2.1");
    QCOMPARE(value, (QJsonObject { { "ip_mode", checked ? "static" : "DHCP" }, { "static_ip", "192.0.2.7" },
                        { "static_netmask", "255.255.255.0" }, { "static_gateway", "192.0.2.1" } }));
}

void TestNetSettings::confirmReboot_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("result");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
    // NoButton stands for a row without a prepared answer. The result then comes from the box's
    // default button, which is No, so a reboot needs an explicit Yes.
    QTest::newRow("default") << int(QMessageBox::NoButton) << false;
}

void TestNetSettings::confirmReboot()
{
    QFETCH(int, answer);
    QFETCH(bool, result);
    BoxAnswerer boxes;
    if (answer != QMessageBox::NoButton)
        boxes.answers << QMessageBox::StandardButton(answer);
    QCOMPARE(confirmNetworkReboot(), result);
    QCOMPARE(boxes.titles(), QStringList { "Configuration Warning" });
    QCOMPARE(boxes.texts(),
        QStringList { "Proceeding with this action will close the plugin and reboot the "
                      "device.\r\nDo you wish to continue?" });
    QCOMPARE(boxes.seen.first().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(boxes.seen.first().defaultButton, QMessageBox::No);
}

// The application object made here is needed before any widget can be created. The .moc include
// below supplies the meta-object code for the class in this .cpp file.
QTEST_MAIN(TestNetSettings)
#include "tst_common_netsettings.moc"
