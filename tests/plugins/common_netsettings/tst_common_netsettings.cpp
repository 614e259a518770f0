#include <QtTest>

#include <QLineEdit>

#include "BoxAnswerer.h"
#include "NetSettings.h"

class TestNetSettings : public QObject
{
    Q_OBJECT

private slots:
    void ipCheck_data();
    void ipCheck();
    void confirmReboot_data();
    void confirmReboot();
};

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
    QTest::newRow("leading zero part") << "0.1.2.3" << false << false << "0.1.2.3";
    QTest::newRow("empty allowed becomes zeros") << "" << true << true << "0.0.0.0";
    QTest::newRow("empty refused") << "" << false << false << "";
    QTest::newRow("five parts") << "300.1.1.1.7" << false << false << "300.1.1.1.7";
    QTest::newRow("five small parts") << "10.1.1.1.7" << true << false << "10.1.1.1.7";
    QTest::newRow("three parts") << "10.1.1" << false << false << "10.1.1";
    QTest::newRow("letters") << "1.a.b.c" << false << false << "1.a.b.c";
    QTest::newRow("256") << "10.0.0.256" << false << false << "10.0.0.256";
    QTest::newRow("empty part") << "10..0.1" << false << false << "10..0.1";
    QTest::newRow("sign") << "10.+1.0.1" << false << false << "10.+1.0.1";
    QTest::newRow("blank") << "10.0.0.1 " << false << false << "10.0.0.1 ";
    QTest::newRow("four digits") << "10.0.0.0001" << false << false << "10.0.0.0001";
}

void TestNetSettings::ipCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, allowZero);
    QFETCH(bool, valid);
    QFETCH(QString, after);
    QCOMPARE(isValidIpText(text, allowZero), valid && !text.isEmpty());

    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    field->setText(text);
    int changes = 0;
    connect(field, &QLineEdit::textChanged, [&] { ++changes; });
    connect(other, &QLineEdit::editingFinished, [&] { ++changes; });
    BoxAnswerer boxes;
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
        QCOMPARE(changes, 0);
    }
}

void TestNetSettings::confirmReboot_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("result");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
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

QTEST_MAIN(TestNetSettings)
#include "tst_common_netsettings.moc"
