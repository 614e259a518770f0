#include <QtTest>

#include <QStandardItemModel>

#include "VmIoPinComboBox.h"

namespace {

// Every pin announcement of both choosers, in order: "A+1" is chooser A taking pin 1.
struct Pair
{
    VmIoPinComboBox a;
    VmIoPinComboBox b;
    QStringList log;

    Pair()
    {
        for (int pin = 1; pin <= 4; ++pin)
            a.addPinOption({ { pin }, QStringLiteral("Pin %1").arg(pin) });
        b.addPinOption({ { 1, 2 }, QStringLiteral("Pins 1-2") });
        b.addPinOption({ { 3, 4 }, QStringLiteral("Pins 3-4") });
        wire(&a, &b, "A");
        wire(&b, &a, "B");
    }
    void wire(VmIoPinComboBox *from, VmIoPinComboBox *to, const QString &name)
    {
        QObject::connect(from, &VmIoPinComboBox::usedPin, to, [this, name](int p) { log << name + "+" + QString::number(p); });
        QObject::connect(from, &VmIoPinComboBox::clearPin, to, [this, name](int p) { log << name + "-" + QString::number(p); });
        QObject::connect(from, &VmIoPinComboBox::clearPin, to, &VmIoPinComboBox::handleClearPin);
        QObject::connect(from, &VmIoPinComboBox::usedPin, to, &VmIoPinComboBox::handleUsedPin);
    }
};

bool enabled(VmIoPinComboBox &box, int option)
{
    auto *items = qobject_cast<QStandardItemModel *>(box.model());
    return items->item(option)->flags() & Qt::ItemIsEnabled;
}

QString states(VmIoPinComboBox &box)
{
    QString s;
    for (int i = 0; i < box.count(); ++i)
        s += enabled(box, i) ? '1' : '0';
    return s;
}

} // namespace

class TestCorvanPinChooser : public QObject
{
    Q_OBJECT
private slots:
    void exchanges_data();
    void exchanges();
    void disabledSendsNothingUntilRetaken();
    void clearAllPinsOrder();
    void emptyOptionAndUnknownPin();
};

// Each row: the index A is given (retaken when it holds it already), then B's.
void TestCorvanPinChooser::exchanges_data()
{
    QTest::addColumn<int>("aIndex");
    QTest::addColumn<int>("bIndex");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<int>("aFinal");
    QTest::addColumn<int>("bFinal");
    QTest::addColumn<QString>("aStates");
    QTest::addColumn<QString>("bStates");
    // Both boxes took their first option when it was added, before they were wired. A retakes
    // pin 1: B's pair 1-2 goes and B moves to pins 3-4, which A then offers no more.
    QTest::newRow("taking moves the other on") << 0 << 1
                                               << QStringList { "A-1", "A+1", "B-1", "B-2", "B+3", "B+4" }
                                               << 0 << 1 << "1100" << "01";
    // A on pin 4, its last option, is moved to its first when B takes pins 3 and 4.
    QTest::newRow("last to first") << 3 << 1
                                   << QStringList { "A-1", "A+4", "B-1", "B-2", "B+3", "B+4", "A-4", "A+1" }
                                   << 0 << 1 << "1100" << "01";
}

void TestCorvanPinChooser::exchanges()
{
    QFETCH(int, aIndex);
    QFETCH(int, bIndex);
    QFETCH(QStringList, expectedLog);
    QFETCH(int, aFinal);
    QFETCH(int, bFinal);
    QFETCH(QString, aStates);
    QFETCH(QString, bStates);
    Pair p;
    if (p.a.currentIndex() == aIndex)
        p.a.handleCurrentIndexChanged();
    else
        p.a.setCurrentIndex(aIndex);
    if (p.b.currentIndex() != bIndex)
        p.b.setCurrentIndex(bIndex);
    QCOMPARE(p.log, expectedLog);
    QCOMPARE(p.a.currentIndex(), aFinal);
    QCOMPARE(p.b.currentIndex(), bFinal);
    QCOMPARE(states(p.a), aStates);
    QCOMPARE(states(p.b), bStates);
}

void TestCorvanPinChooser::disabledSendsNothingUntilRetaken()
{
    Pair p;
    p.a.setCurrentIndex(1);  // takes pin 2
    p.log.clear();
    p.a.setEnabled(false);
    p.a.setCurrentIndex(2);
    QVERIFY(p.log.isEmpty());
    // Enabled again and asked to retake: it releases what it held before and takes pin 3,
    // which moves B from pins 3-4 on to its first pair.
    p.a.setEnabled(true);
    p.a.handleCurrentIndexChanged();
    QCOMPARE(p.log, (QStringList { "A-2", "A+3", "B-3", "B-4", "B+1", "B+2" }));
    QCOMPARE(p.b.currentIndex(), 0);
    QCOMPARE(states(p.b), QStringLiteral("10"));
}

void TestCorvanPinChooser::clearAllPinsOrder()
{
    Pair p;
    p.b.setCurrentIndex(1);  // A loses pins 3 and 4
    QCOMPARE(states(p.a), QStringLiteral("1100"));
    p.log.clear();
    const int index = p.b.currentIndex();
    p.b.clearAllPins();
    QCOMPARE(p.log, (QStringList { "B-1", "B-2", "B-3", "B-4" }));
    QCOMPARE(states(p.a), QStringLiteral("1111"));
    QCOMPARE(p.b.currentIndex(), index);
    QCOMPARE(states(p.b), QStringLiteral("11"));
}

void TestCorvanPinChooser::emptyOptionAndUnknownPin()
{
    VmIoPinComboBox box;
    QSignalSpy used(&box, &VmIoPinComboBox::usedPin);
    QSignalSpy cleared(&box, &VmIoPinComboBox::clearPin);
    box.addPinOption({ {}, QStringLiteral("None") });
    box.addPinOption({ { 5 }, QStringLiteral("Pin 5") });
    box.setCurrentIndex(0);
    box.handleCurrentIndexChanged();
    box.setCurrentIndex(1);
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(used.count(), 1);
    box.handleUsedPin(9);
    box.handleClearPin(9);
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(states(box), QStringLiteral("11"));
}

QTEST_MAIN(TestCorvanPinChooser)
#include "tst_corvan_pinchooser.moc"
