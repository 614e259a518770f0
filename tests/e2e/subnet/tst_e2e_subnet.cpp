#include <AES67Devices.h>
#include <AES67Module.h>
#include <DanteDevice.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroThreads.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>
#include <VCompromisedDevice.h>
#include <VCompromisedDevices.h>
#include <VCompromisedModule.h>

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "E2eHost.h"
#include "SimProcess.h"

#include <memory>

// Devices misconfigured with addresses of no subnet of the chosen interface, on the same link
// as the host: each announces from its own address, as such a device does. The program hears
// them all the same; the AES67 and control ones are listed as compromised and nowhere else,
// the Dante one is listed as a Dante device.
class TestE2eSubnet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void farDeviceOnlyAmongCompromised_data();
    void farDeviceOnlyAmongCompromised();
    void compromisedButtonAndList();
    void farDanteDeviceListed();
    void offTheSubnetTwice();

private:
    QStringList dialogRows();
    VCompromisedDevices *compromised() const
    {
        return m_window->threads()->getVCompromisedModule()->getVCompromisedDevices();
    }
    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_window;
};

void TestE2eSubnet::initTestCase()
{
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("runs in the test network beside the simulator (tests/e2e)");
    // the device announced from the link's subnet is there: the program listens
    QTRY_VERIFY_WITH_TIMEOUT(m_window->threads()->getAES67Module()->getAES67Devices()->findByName("Near-1"), 30000);
}

void TestE2eSubnet::cleanupTestCase()
{
    m_window.reset();
}

void TestE2eSubnet::farDeviceOnlyAmongCompromised_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mac");
    QTest::newRow("AES67 family") << "Far-1" << "198.51.100.7" << "00:11:22:33:45:02";
    QTest::newRow("control family") << "Far-Ctrl" << "198.51.100.9" << "00:11:22:33:45:03";
}

void TestE2eSubnet::farDeviceOnlyAmongCompromised()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, mac);
    QTRY_VERIFY_WITH_TIMEOUT(compromised()->findByName(name), 20000);
    VCompromisedDevice *far = compromised()->findByName(name);
    QCOMPARE(far->devType(), taDevice::DEV_TYPE_COMPROMISED);
    QCOMPARE(far->address(), QHostAddress(address));
    QCOMPARE(far->macAddress(), mac);
    QVERIFY(!m_window->threads()->getAES67Module()->getAES67Devices()->findByName(name));
    QVERIFY(!m_window->threads()->getVCTRLModule()->getVCTRLDevices()->findByName(name));
    QVERIFY(!danteRecord(m_window.get(), name));
    for (const char *tree : {"treeView", "aesdevs_treeView", "aesstreams_treeView", "vctrl_treeView"})
        QVERIFY2(!treeRows(m_window.get(), tree).contains(name), tree);
    QVERIFY(treeRows(m_window.get(), "aesdevs_treeView").contains("Near-1"));
}

void TestE2eSubnet::compromisedButtonAndList()
{
    auto *button = m_window->findChild<QPushButton *>("compromised_devs_pushButton");
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(compromised()->findByName("Far-1") && compromised()->findByName("Far-Ctrl"), 20000);
    QTRY_VERIFY(button->isVisible());
    QCOMPARE(dialogRows(), QStringList({"Far-1|00:11:22:33:45:02|198.51.100.7", "Far-Ctrl|00:11:22:33:45:03|198.51.100.9"}));
}

// The compromised devices dialog's rows, sorted, as the button opens it.
QStringList TestE2eSubnet::dialogRows()
{
    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    ShellPrompts::runDialog = [&rows](QDialog &dialog) {
        auto *table = dialog.findChild<QTableWidget *>("devs_tableWidget");
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + "|" + table->item(r, 1)->text() + "|" + table->item(r, 2)->text();
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(m_window->findChild<QPushButton *>("compromised_devs_pushButton"), Qt::LeftButton);
    ShellPrompts::runDialog = standard;
    rows.sort();
    return rows;
}

void TestE2eSubnet::farDanteDeviceListed()
{
    QTRY_VERIFY_WITH_TIMEOUT(danteRecord(m_window.get(), "Far-D"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(danteRecord(m_window.get(), "Far-D")->address(), QHostAddress("198.51.100.8"), 15000);
    QTRY_VERIFY(treeRows(m_window.get()).contains("Far-D"));
    QVERIFY(!compromised()->findByName("Far-D"));
}

// The device of the link's subnet takes an address off it and back, twice over (a link-local
// fallback while the DHCP server is away, say), announcing each address live. Each time off
// it shows as compromised within 2 s, and the dialog lists it; back on the subnet its AES67
// row holds the address again and the dialog lists only the devices still off it.
void TestE2eSubnet::offTheSubnetTwice()
{
    const QString off = "198.51.100.10", on = "192.0.2.10";
    AES67Device *near = m_window->threads()->getAES67Module()->getAES67Devices()->findByName("Near-1");
    QVERIFY(near);
    QCOMPARE(near->address(), QHostAddress(on));
    const auto compromisedNear = [this] {
        VCompromisedDevice *d = compromised()->findByName("Near-1");
        return d && d->isPresent() ? d : nullptr;
    };
    const QStringList far { "Far-1|00:11:22:33:45:02|198.51.100.7", "Far-Ctrl|00:11:22:33:45:03|198.51.100.9" };
    const QStringList farAndNear { "Far-1|00:11:22:33:45:02|198.51.100.7", "Far-Ctrl|00:11:22:33:45:03|198.51.100.9",
                                   "Near-1|00:11:22:33:45:01|198.51.100.10" };
    const struct {
        const char *step;
        QString address;
        QStringList rows;
    } steps[] = {
        { "off the subnet", off, farAndNear },
        { "back on the subnet", on, far },
        { "off the subnet again", off, farAndNear },
        { "back again", on, far },
    };
    for (const auto &step : steps) {
        const bool isOff = step.address == off;
        QElapsedTimer announced; // from the request: the simulator answers once the device announced
        announced.start();
        QVERIFY2(simOk(E2eHost().deviceControl,
                     QJsonObject { { "op", "mdns_renumber" }, { "device", "Near-1" }, { "address", step.address } }),
            step.step);
        if (isOff) {
            QTRY_VERIFY2_WITH_TIMEOUT(compromisedNear(), step.step, 5000);
            qInfo("%s: compromised %lld ms after the renumbering", step.step, announced.elapsed());
            QVERIFY2(announced.elapsed() <= 2000, step.step);
            QCOMPARE(compromisedNear()->address(), QHostAddress(step.address));
            QVERIFY2(!near->isPresent(), step.step);
            QTRY_VERIFY2(m_window->findChild<QPushButton *>("compromised_devs_pushButton")->isVisible(), step.step);
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(near->address() == QHostAddress(step.address) && !compromisedNear(), step.step, 5000);
            qInfo("%s: listed at the address %lld ms after the renumbering", step.step, announced.elapsed());
            QVERIFY2(announced.elapsed() <= 2000, step.step);
        }
        QCOMPARE(dialogRows(), step.rows);
    }
}

QTEST_MAIN(TestE2eSubnet)
#include "tst_e2e_subnet.moc"
