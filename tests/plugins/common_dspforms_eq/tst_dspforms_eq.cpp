/*
 * Checks the EQ editor from the inside out: the curve of a single band, the page that joins five
 * bands with a plot, and the dialog that holds one page per channel. A user's edit starts at a
 * dial or on the plot, redraws at once, waits on a timer for its band and then leaves the page as
 * a pair of band id and values, to which the dialog adds the channel. Values from the device take
 * the opposite way and must never be sent back. Many checks therefore count signals, often after a
 * wait longer than the send delay.
 */
#include <QtTest>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "DspBand.h"
#include "EqForm.h"
#include "EqPage.h"
#include "VmDial.h"
#include "VmDspEqPlot.h"

#include <cmath>

using namespace DspForms;

using Change = QPair<int, QVariant>;
using ChannelChange = QPair<int, QPair<int, QVariant>>;

namespace {

// QJsonObject keeps its keys sorted, so the compact text is stable and the expected strings list
// enable, freq, gain and q in that order.
QString text(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact));
}

// Gives "id json" for one recorded signal, which lets a test compare the band id and its values in
// a single string.
QString pairText(const QList<QVariant> &signal)
{
    const auto pair = signal.at(0).value<Change>();
    return QString::number(pair.first) + " " + text(pair.second);
}

VmDial *dial(DspBand *band, const char *name)
{
    return band->findChild<VmDial *>(QLatin1String(name));
}

// A page that is shown, so mouse and paint events reach it.
struct Page
{
    // The spy and the plot pointer are initialised from the page, so the page has to stay the
    // first member.
    AnalogInEqCh page;
    QSignalSpy sent { &page, &EqPage::uiChanged };
    VmDspEqPlot *plot = page.findChild<VmDspEqPlot *>("vmdspeqplot");
    DspBand *band(int id) const { return page.band(id); }
};

// Delivers the press straight to the band and returns after it is handled, so the effect can be
// checked on the next line.
void rightPress(DspBand *band)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(band, &press);
}

QJsonObject peq(bool enable, double gain, int freq, double q)
{
    return { { "enable", enable }, { "gain", gain }, { "freq", freq }, { "q", q } };
}

} // namespace

class TestDspFormsEq : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void curves_data();
    void curves();
    void orderSlots_data();
    void orderSlots();
    void bandSettersAndSignals();
    void bandActivateAndLooks();
    void pageStartsWithDefaults();
    void resetSendsFivePairsInOrder();
    void editsCoalescePerBand();
    void sentFrequencyIsWholeHertz();
    void deviceValuesSendNothing_data();
    void deviceValuesSendNothing();
    void compositeOnAndOff();
    void compositeIsClamped();
    void selection();
    void dragAndWheel_data();
    void dragAndWheel();
    void dialogTabsAndFlex_data();
    void dialogTabsAndFlex();
    void dialogReadsTheReply();
    void dialogTagsChannelsAndIgnoresOthers();
    void closeSendsPendingEdits();
};

void TestDspFormsEq::initTestCase()
{
    // The signals carry nested pairs, which a QSignalSpy can only store once they are registered.
    // The names are spelled as in the normalized signal signature, including the space between the
    // closing brackets.
    qRegisterMetaType<Change>("QPair<int,QVariant>");
    qRegisterMetaType<ChannelChange>("QPair<int,QPair<int,QVariant> >");
}

// One element of a band's curve after compute.
void TestDspFormsEq::curves_data()
{
    // Type 0 is the high-pass, 1 the low-pass and 2 a peak. The element is both an index and a
    // frequency, because the curve has one point per hertz from 0 to 19999.
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("element");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("peak gives its gain at its frequency, Q 0.5") << 2 << 1000.0 << 6.0 << 0.5 << 1000 << 6.0 << 1e-9;
    QTest::newRow("peak gives its gain at its frequency, Q 3") << 2 << 1000.0 << 6.0 << 3.0 << 1000 << 6.0 << 1e-9;
    QTest::newRow("cut gives its gain at its frequency") << 2 << 250.0 << -30.0 << 1.0 << 250 << -30.0 << 1e-9;
    QTest::newRow("peak is flat far below") << 2 << 1000.0 << 6.0 << 1.0 << 0 << 0.0 << 1e-9;
    QTest::newRow("peak is near flat far above") << 2 << 100.0 << 6.0 << 3.0 << 19999 << 0.0 << 0.01;
    // At its corner a filter has 40 * log10(Q) dB: for Q 0.707 that is about -6.02 dB, and for Q
    // 2, in a row below, about +12.04 dB.
    QTest::newRow("high-pass -6 dB at its corner, Q 0.707") << 0 << 100.0 << 0.0 << 0.707 << 100 << 40.0 * std::log10(0.707) << 1e-6;
    // Limited values are set exactly, so these rows allow no tolerance. Without the limit the
    // curve would run towards minus infinity at 0 Hz.
    QTest::newRow("high-pass at 0 Hz is the limit") << 0 << 100.0 << 0.0 << 0.707 << 0 << -24.0 << 0.0;
    QTest::newRow("high-pass 1000 Hz low elements at the limit") << 0 << 1000.0 << 0.0 << 1.0 << 300 << -24.0 << 0.0;
    QTest::newRow("high-pass pass band 0 dB") << 0 << 100.0 << 0.0 << 0.707 << 19999 << 0.0 << 0.01;
    QTest::newRow("high-pass gain lifts the pass band") << 0 << 100.0 << 12.0 << 0.707 << 19999 << 12.0 << 0.01;
    // Tells the order of the two steps: limiting first and then adding the gain would give -24 +
    // 12 = -12 dB.
    QTest::newRow("gain is added before the limit") << 0 << 1000.0 << 12.0 << 1.0 << 0 << -24.0 << 0.0;
    QTest::newRow("low-pass 0 dB at 0 Hz") << 1 << 1000.0 << 0.0 << 1.0 << 0 << 0.0 << 1e-9;
    QTest::newRow("low-pass gain at 0 Hz") << 1 << 1000.0 << 12.0 << 1.0 << 0 << 12.0 << 1e-9;
    QTest::newRow("low-pass Q shapes the corner") << 1 << 1000.0 << 0.0 << 2.0 << 1000 << 40.0 * std::log10(2.0) << 1e-6;
    QTest::newRow("low-pass at 20 Hz far above is the limit") << 1 << 20.0 << 0.0 << 1.0 << 10000 << -24.0 << 0.0;
    // Q 3 gives about 19.1 dB at the corner, and with 12 dB of gain that makes 31.1, which is cut
    // to 24.
    QTest::newRow("low-pass limit +24 with a high Q and gain") << 1 << 1000.0 << 12.0 << 3.0 << 1000 << 24.0 << 0.0;
}

void TestDspFormsEq::curves()
{
    QFETCH(int, type);
    QFETCH(double, freq);
    QFETCH(double, gain);
    QFETCH(double, q);
    QFETCH(int, element);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    DspBand band;
    band.setType(type);
    band.setFreq(freq);
    band.setGain(gain);
    band.setQ(q);
    // The curve is read only after compute, which turns the values of the dials into the 20000
    // points.
    band.compute();
    QCOMPARE(band.xData().size(), 20000);
    QCOMPARE(band.yData().size(), 20000);
    QCOMPARE(band.xData().at(element), double(element));
    const double y = band.yData().at(element);
    QVERIFY2(std::abs(y - expected) <= tolerance, qPrintable(QString("%1 vs %2").arg(y, 0, 'g', 12).arg(expected)));
    if (type == 2 && gain == 0.0) {
        for (double v : band.yData())
            QVERIFY(std::abs(v) < 1e-9);
    }
}

// The order slots on their own: first order -3 dB at the corner, the third order adds the
// first and second, the fourth doubles the second.
void TestDspFormsEq::orderSlots_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("element");
    QTest::addColumn<double>("expected");
    // About -3.01 dB here and -6.02 dB for the second order, so the third order comes to -9.03 dB
    // and the fourth to -12.04 dB.
    const double first = 20.0 * std::log10(std::sqrt(0.5));
    const double second = 20.0 * std::log10(0.5);
    QTest::newRow("hpf_order1") << "hpf_order1" << 1000 << first;
    QTest::newRow("hpf_order2") << "hpf_order2" << 1000 << second;
    QTest::newRow("hpf_order3") << "hpf_order3" << 1000 << first + second;
    QTest::newRow("hpf_order4") << "hpf_order4" << 1000 << 2 * second;
    QTest::newRow("lpf_order1") << "lpf_order1" << 1000 << first;
    QTest::newRow("lpf_order2") << "lpf_order2" << 1000 << second;
    QTest::newRow("lpf_order3") << "lpf_order3" << 1000 << first + second;
    QTest::newRow("lpf_order4") << "lpf_order4" << 1000 << 2 * second;
    QTest::newRow("lpf_order4 at 0 Hz") << "lpf_order4" << 0 << 0.0;
}

void TestDspFormsEq::orderSlots()
{
    QFETCH(QString, slot);
    QFETCH(int, element);
    QFETCH(double, expected);
    DspBand band;
    band.setFreq(1000);
    // With Q 0.5 the second order gives 20 * log10(0.5) at its corner, which the expected values
    // are built on.
    band.setQ(0.5);
    // The slot is called by the name in the table; an unknown name makes invokeMethod return false
    // and fails the test.
    QVERIFY(QMetaObject::invokeMethod(&band, slot.toLatin1().constData()));
    QVERIFY(std::abs(band.yData().at(element) - expected) < 1e-6);
}

void TestDspFormsEq::bandSettersAndSignals()
{
    DspBand band;
    QSignalSpy ui(&band, &DspBand::uiChanged);
    // A new band is a peak with frequency and Q at their lowest and no gain. The page sets its own
    // defaults on top of these.
    QCOMPARE(band.type(), 2);
    QCOMPARE(band.freq(), 20.0);
    QCOMPARE(band.gain(), 0.0);
    QCOMPARE(band.q(), 0.1);
    QCOMPARE(band.freqMax(), 20000.0);
    QCOMPARE(band.qStepSize(), 0.1);
    QVERIFY(!band.isActive());
    QVERIFY(!band.isBypassed());

    // Values from code and from the device send nothing; the dials clamp.
    band.setFreq(50000);
    band.setGain(-99);
    band.setQ(0.0);
    band.setBypass(true);
    // Each value was out of range and stops at the nearest end of its dial: 50000 at 20000, -99 at
    // -30 and 0 at 0.1.
    QCOMPARE(band.freq(), 20000.0);
    QCOMPARE(band.gain(), -30.0);
    QCOMPARE(band.q(), 0.1);
    QVERIFY(band.isBypassed());
    band.onChanged({ 1, 440.0 });
    band.onChanged({ 2, 3.0 });
    band.onChanged({ 3, 2.0 });
    // In these pairs 0 is the bypass, 1 the frequency, 2 the gain and 3 the Q. The 7 in the next
    // call names nothing and is ignored.
    band.onChanged({ 0, false });
    band.onChanged({ 7, 1.0 });
    QCOMPARE(ui.count(), 0);
    QCOMPARE(band.freq(), 440.0);
    QVERIFY(!band.isBypassed());
    // onChanged recomputes: the peak shows at once.
    QVERIFY(std::abs(band.yData().at(440) - 3.0) < 1e-9);

    // A user's dial turn: exactly one change; a click on Bypass: (0, checked).
    dial(&band, "gain_vmdial")->setVal(-4.5);
    QCOMPARE(ui.count(), 1);
    QCOMPARE(ui.at(0).at(0).value<Change>(), Change(2, -4.5));
    QVERIFY(std::abs(band.yData().at(440) + 4.5) < 1e-9);
    // click() acts like the user and is reported, while setBypass above changed the same box in
    // silence.
    band.findChild<QCheckBox *>("checkBox")->click();
    QCOMPARE(ui.count(), 2);
    QCOMPARE(ui.at(1).at(0).value<Change>(), Change(0, true));
    QVERIFY(band.isBypassed());
}

void TestDspFormsEq::bandActivateAndLooks()
{
    DspBand band;
    QSignalSpy activate(&band, &DspBand::activate);
    band.setName("HPF");
    QCOMPARE(band.findChild<QLabel *>("control_name_label")->text(), QString("<b>HPF</b>"));
    band.setColor(QColor(255, 170, 0));
    QCOMPARE(band.findChild<QLabel *>("control_name_label")->styleSheet(), QString("color: #ffaa00;"));
    QCOMPARE(band.color(), QColor(255, 170, 0));
    // Kept so that the look after deselecting can be compared with the look before the first
    // selection.
    const QString plain = band.styleSheet();

    QMouseEvent left(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&band, &left);
    // A left press is left to other uses and must not select the band.
    QCOMPARE(activate.count(), 0);
    rightPress(&band);
    QCOMPARE(activate.count(), 1);
    QCOMPARE(activate.at(0).at(0).toBool(), true);
    // The band only asks: the border follows the page's setActive.
    QVERIFY(!band.isActive());
    QCOMPARE(band.styleSheet(), plain);
    band.setActive(true);
    QCOMPARE(band.styleSheet(), QString("QFrame#dsp_band_frame {border: 2px solid #ffaa00;}"));
    band.setColor(QColor(0, 170, 255));
    QCOMPARE(band.styleSheet(), QString("QFrame#dsp_band_frame {border: 2px solid #00aaff;}"));
    rightPress(&band);
    // The signal carries the state asked for, the opposite of the current one: the first press on
    // the idle band sent true, and this one on the active band sends false.
    QCOMPARE(activate.at(1).at(0).toBool(), false);
    band.setActive(false);
    QCOMPARE(band.styleSheet(), plain);
}

void TestDspFormsEq::pageStartsWithDefaults()
{
    Page p;
    // The rows follow the screen from left to right, so the low-pass, id 18, comes last. The
    // filter flag marks the two bands that show neither a gain nor a Q dial.
    const struct
    {
        int id;
        int type;
        const char *name;
        QColor color;
        double freq;
        bool filter;
    } bands[] = { { 19, 0, "High Pass", QColor(255, 170, 0), 80, true }, { 20, 2, "PEQ 1", QColor(11, 255, 255), 100, false },
        { 21, 2, "PEQ 2", QColor(255, 5, 222), 1000, false }, { 22, 2, "PEQ 3", QColor(0, 170, 255), 10000, false },
        { 18, 1, "Low Pass", QColor(85, 255, 0), 20000, true } };
    for (const auto &b : bands) {
        DspBand *band = p.band(b.id);
        QCOMPARE(band->type(), b.type);
        QCOMPARE(band->findChild<QLabel *>("control_name_label")->text(), QString("<b>%1</b>").arg(b.name));
        QCOMPARE(band->color(), b.color);
        QCOMPARE(band->freq(), b.freq);
        QCOMPARE(band->gain(), 0.0);
        QCOMPARE(band->q(), 1.0);
        QVERIFY(!band->isBypassed());
        // isHidden tells an explicit hide, whether or not the page itself is on the screen.
        QCOMPARE(dial(band, "gain_vmdial")->isHidden(), b.filter);
        QCOMPARE(dial(band, "q_vmdial")->isHidden(), b.filter);
        // The curve is the band's own from the start, not the constructor's.
        if (!b.filter)
            QCOMPARE(p.page.graph(2 + b.id - 20)->data()->size(), 20000);
    }
    // The curves must already belong to the page's defaults: the high-pass is at its limit at 0 Hz
    // and, with Q 1, at 40 * log10(1) = 0 dB at its corner of 80 Hz.
    QCOMPARE(p.band(19)->yData().at(0), -24.0);
    QVERIFY(std::abs(p.band(19)->yData().at(80) - 2 * 20 * std::log10(1.0)) < 1e-9);
    // The holders, left to right.
    QCOMPARE(p.band(19)->parentWidget()->objectName(), QString("hp_band_widget"));
    QCOMPARE(p.band(22)->parentWidget()->objectName(), QString("peq3_band_widget"));
    QCOMPARE(p.band(18)->parentWidget()->objectName(), QString("lp_band_widget"));
    // Seven graphs in order: the baseline at MinDb, no composite, the five bands.
    QCOMPARE(p.plot->graphCount(), 7);
    QCOMPARE(p.page.graph(0)->data()->size(), 20000);
    // Graph 0 is a flat line at the bottom of the plot and serves as the lower edge for the filled
    // areas of the filters.
    QCOMPARE(p.page.graph(0)->data()->at(123)->value, VmDspEqPlot::MinDb);
    QCOMPARE(p.page.graph(1)->data()->size(), 0);
    QCOMPARE(p.page.graph(2)->pen().color(), QColor(11, 255, 255));
    QCOMPARE(p.page.graph(5)->channelFillGraph(), p.page.graph(0));
    // Graphs 5 and 6 are the high-pass and the low-pass. They are filled down to the baseline in a
    // half-transparent form of their colour, while the three bands on graphs 2 to 4 are plain
    // lines.
    QCOMPARE(p.page.graph(6)->brush().color(), QColor(85, 255, 0, 100));
    QVERIFY(!p.page.graph(4)->channelFillGraph());
    QCOMPARE(p.sent.count(), 0);
}

void TestDspFormsEq::resetSendsFivePairsInOrder()
{
    Page p;
    // Three bands are moved away from their defaults first, so the strings below prove that reset
    // restores values and does not just send the current ones.
    p.band(20)->onChanged({ 2, 5.0 });
    p.band(18)->onChanged({ 1, 5000.0 });
    p.band(22)->onChanged({ 3, 2.5 });
    p.page.findChild<QPushButton *>("dsp_reset_pushButton")->click();
    QStringList sent;
    for (const auto &s : qAsConst(p.sent))
        sent << pairText(s);
    // The order is that of the screen, 19 to 22 and then 18. Reset switches both filters off and
    // leaves the three bands on with no gain.
    QCOMPARE(sent, (QStringList { R"(19 {"enable":false,"freq":80,"mode":"12dB"})",
                       R"(20 {"enable":true,"freq":100,"gain":0,"q":1})", R"(21 {"enable":true,"freq":1000,"gain":0,"q":1})",
                       R"(22 {"enable":true,"freq":10000,"gain":0,"q":1})", R"(18 {"enable":false,"freq":20000,"mode":"12dB"})" }));
    QVERIFY(p.band(19)->isBypassed());
    QVERIFY(p.band(18)->isBypassed());
    // Reset sends at once and must leave no timer running, or the same values would go out again.
    QCOMPARE(p.page.timer(19)->isActive(), false);
    // The bypassed filters are gone from the plot, the bands are drawn.
    QCOMPARE(p.page.graph(5)->data()->size(), 0);
    QCOMPARE(p.page.graph(6)->data()->size(), 0);
    QCOMPARE(p.page.graph(2)->data()->size(), 20000);
    // Longer than the 500 ms send delay, so a late second send would be counted.
    QTest::qWait(700);
    QCOMPARE(p.sent.count(), 5);
}

void TestDspFormsEq::editsCoalescePerBand()
{
    Page p;
    // Three edits on band 21 and one on band 19 must give two sends, one per band, each with the
    // last values of that band.
    VmDial *gain = dial(p.band(21), "gain_vmdial");
    gain->setVal(1);
    gain->setVal(2);
    dial(p.band(21), "q_vmdial")->setVal(2.5);
    dial(p.band(19), "freq_vmdial")->setVal(120);
    QCOMPARE(p.sent.count(), 0);
    QVERIFY(p.page.timer(21)->isActive());
    QVERIFY(p.page.timer(19)->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(p.sent.count(), 2, 5000);
    QStringList sent { pairText(p.sent.at(0)), pairText(p.sent.at(1)) };
    // Both timers run out at nearly the same time, so the order of the two sends is not fixed and
    // the texts are sorted before they are compared.
    sent.sort();
    QCOMPARE(sent, (QStringList { R"(19 {"enable":true,"freq":120,"mode":"12dB"})",
                       R"(21 {"enable":true,"freq":1000,"gain":2,"q":2.5})" }));
    QVERIFY(!p.page.timer(21)->isActive());
    QTest::qWait(700);
    QCOMPARE(p.sent.count(), 2);
    // The plot redraws at each edit, before the send.
    gain->setVal(6);
    // Graph 3 belongs to band 21. Its point at 1000 Hz already has the new 6 dB although the send
    // is still to come.
    QVERIFY(std::abs(p.page.graph(3)->data()->at(1000)->value - 6.0) < 1e-9);
    QTRY_COMPARE_WITH_TIMEOUT(p.sent.count(), 3, 5000);
}

void TestDspFormsEq::sentFrequencyIsWholeHertz()
{
    Page p;
    dial(p.band(20), "freq_vmdial")->setVal(1234.7);
    QTRY_COMPARE_WITH_TIMEOUT(p.sent.count(), 1, 5000);
    QCOMPARE(pairText(p.sent.at(0)), QString(R"(20 {"enable":true,"freq":1234,"gain":0,"q":1})"));
    // The fraction is cut, not rounded, in the sent value and in the editor alike: 1234.7 becomes
    // 1234.
    QCOMPARE(p.band(20)->freq(), 1234.0);
}

// Band objects from the device set the editor and send nothing; missing keys read false or 0.
void TestDspFormsEq::deviceValuesSendNothing_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QJsonObject>("value");
    QTest::addColumn<bool>("bypassed");
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("q");
    QTest::newRow("high-pass on") << 19 << QJsonObject { { "enable", true }, { "freq", 150 }, { "mode", "12dB" } } << false << 150.0
                                  << 0.0 << 1.0;
    // No enable key reads as off, so Bypass is checked, and a missing frequency reads 0, which the
    // dial raises to 20. A filter object has no Q, so the page's default of 1 stays.
    QTest::newRow("low-pass without keys") << 18 << QJsonObject() << true << 20.0 << 0.0 << 1.0;
    QTest::newRow("band") << 21 << peq(true, -3.5, 2500, 0.7) << false << 2500.0 << -3.5 << 0.7;
    // A band object does have a Q, so a missing one reads 0 and the dial raises it to 0.1.
    QTest::newRow("band without keys") << 22 << QJsonObject() << true << 20.0 << 0.0 << 0.1;
    QTest::newRow("out of range, clamped") << 20 << peq(true, 40, 99999, 9) << false << 20000.0 << 12.0 << 3.0;
    // toInt gives its default of 0 for a number with a fraction, so 440.5 ends at the lowest
    // frequency, 20.
    QTest::newRow("frequency not whole reads 0") << 20 << QJsonObject { { "enable", true }, { "freq", 440.5 } } << false << 20.0 << 0.0
                                                 << 0.1;
    QTest::newRow("wrong types") << 20 << QJsonObject { { "enable", "yes" }, { "freq", "440" }, { "gain", true }, { "q", "1" } }
                                 << true << 20.0 << 0.0 << 0.1;
    QTest::newRow("other id changes nothing") << 23 << peq(true, 5, 500, 2) << false << 100.0 << 0.0 << 1.0;
}

void TestDspFormsEq::deviceValuesSendNothing()
{
    QFETCH(int, id);
    QFETCH(QJsonObject, value);
    QFETCH(bool, bypassed);
    QFETCH(double, freq);
    QFETCH(double, gain);
    QFETCH(double, q);
    Page p;
    // Id 23 has no band, so band 20 is watched instead and must keep its defaults.
    QSignalSpy bandUi(p.band(id == 23 ? 20 : id), &DspBand::uiChanged);
    p.page.onChanged({ id, QVariant(value) });
    DspBand *band = p.band(id == 23 ? 20 : id);
    QCOMPARE(band->isBypassed(), bypassed);
    QCOMPARE(band->freq(), freq);
    QCOMPARE(band->gain(), gain);
    QCOMPARE(band->q(), q);
    QCOMPARE(bandUi.count(), 0);
    QVERIFY(!p.page.timer(id == 23 ? 20 : id)->isActive());
    // Waits past the send delay to show that no timer was started in the background.
    QTest::qWait(600);
    QCOMPARE(p.sent.count(), 0);
}

void TestDspFormsEq::compositeOnAndOff()
{
    Page p;
    auto *sum = p.page.findChild<QCheckBox *>("dsp_sum_checkBox");
    QCOMPARE(sum->text(), QString("DSP Composite"));
    QVERIFY(!sum->isChecked());
    // PEQ 2 is on with 6 dB, while PEQ 3 and both filters are off. PEQ 1 keeps its default, on and
    // flat, so it still has a graph of its own.
    p.page.onChanged({ 21, QVariant(peq(true, 6, 1000, 1)) });
    p.page.onChanged({ 22, QVariant(peq(false, 6, 4000, 1)) });
    p.page.onChanged({ 19, QVariant(QJsonObject { { "enable", false }, { "freq", 80 } }) });
    p.page.onChanged({ 18, QVariant(QJsonObject { { "enable", false }, { "freq", 20000 } }) });
    p.page.dspSumChanged();
    // With the composite off, each band that is on draws its own curve, here graphs 2 and 3, and a
    // bypassed band has an empty graph.
    for (int g = 2; g <= 6; ++g)
        QCOMPARE(p.page.graph(g)->data()->size(), g == 2 || g == 3 ? 20000 : 0);
    QCOMPARE(p.page.graph(1)->data()->size(), 0);
    sum->click();
    // The composite replaces the single curves: graphs 2 to 6 are emptied and graph 1 takes the
    // sum.
    for (int g = 2; g <= 6; ++g)
        QCOMPARE(p.page.graph(g)->data()->size(), 0);
    QCOMPARE(p.page.graph(1)->data()->size(), 20000);
    QCOMPARE(p.page.graph(1)->pen().color(), QColor(Qt::gray));
    // The sum of the bands that are on: PEQ 1 flat, PEQ 2 +6 at 1 kHz, PEQ 3 off.
    QVERIFY(std::abs(p.page.graph(1)->data()->at(1000)->value - 6.0) < 1e-9);
    // PEQ 3 has its 6 dB at 4000 Hz but is bypassed, so the sum there is just the slope of PEQ 2.
    QVERIFY(std::abs(p.page.graph(1)->data()->at(4000)->value - p.band(21)->yData().at(4000)) < 1e-9);
    sum->click();
    QCOMPARE(p.page.graph(1)->data()->size(), 0);
    QCOMPARE(p.page.graph(3)->data()->size(), 20000);
    // Switching the view changes no value on the device, so nothing is sent.
    QCOMPARE(p.sent.count(), 0);
}

void TestDspFormsEq::compositeIsClamped()
{
    Page p;
    for (int id = 20; id <= 22; ++id)
        p.page.onChanged({ id, QVariant(peq(true, 12, 1000, 1)) });
    // The high-pass at 20 kHz and the low-pass at 20 Hz leave no pass band, so the sum falls far
    // below the plot and must stop exactly at its lower edge.
    p.page.onChanged({ 19, QVariant(QJsonObject { { "enable", true }, { "freq", 20000 } }) });
    p.page.onChanged({ 18, QVariant(QJsonObject { { "enable", true }, { "freq", 20 } }) });
    p.page.findChild<QCheckBox *>("dsp_sum_checkBox")->click();
    const QVector<double> sum = p.page.sumData();
    double lowest = 1e9;
    for (double v : sum)
        lowest = qMin(lowest, v);
    QCOMPARE(lowest, VmDspEqPlot::MinDb);
    // Three +12 dB bands at 1 kHz with both filters on at the far ends.
    p.page.onChanged({ 19, QVariant(QJsonObject { { "enable", true }, { "freq", 20 } }) });
    p.page.onChanged({ 18, QVariant(QJsonObject { { "enable", true }, { "freq", 20000 } }) });
    p.page.dspSumChanged();
    // The three bands alone make 3 * 12 = 36 dB at 1000 Hz and the filters take almost nothing
    // away there, so the sum stops at the upper edge.
    QCOMPARE(p.page.sumData().at(1000), VmDspEqPlot::MaxDb);
}

void TestDspFormsEq::selection()
{
    Page p;
    rightPress(p.band(20));
    QVERIFY(p.band(20)->isActive());
    // A selection shows in three places that have to agree: the band's border, its graph and its
    // background.
    QVERIFY(p.page.graph(2)->selected());
    QCOMPARE(p.band(20)->backgroundRole(), QPalette::Light);
    rightPress(p.band(22));
    // Only one band can be selected, so choosing band 22 must clear band 20 and its graph.
    QVERIFY(!p.band(20)->isActive());
    QVERIFY(!p.page.graph(2)->selected());
    QVERIFY(p.band(22)->isActive());
    QVERIFY(p.page.graph(4)->selected());
    // A right press on the selected band deselects it.
    rightPress(p.band(22));
    for (int id = 18; id <= 22; ++id)
        QVERIFY(!p.band(id)->isActive());
    QVERIFY(!p.page.graph(4)->selected());
    rightPress(p.band(19));
    QVERIFY(p.band(19)->isActive());
    QVERIFY(p.page.graph(5)->selected());
    // Reset keeps the selection.
    p.page.dspResetClicked();
    QVERIFY(p.band(19)->isActive());
    QCOMPARE(p.sent.count(), 5);
}

// Drag and wheel on the plot move the selected band only, and its send follows after 500 ms.
void TestDspFormsEq::dragAndWheel_data()
{
    // 0 means that no band is selected. Then neither drag nor wheel has a target and nothing may
    // change.
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("drag");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("expected");
    // The test drags to 1500.9 Hz and -3.7 dB; both are cut towards zero, giving 1500 and -3.
    QTest::newRow("drag band 2") << 21 << true << 0 << R"(21 {"enable":true,"freq":1500,"gain":-3,"q":1})";
    // A filter takes only the frequency from a drag. The vertical part is dropped, so its gain
    // stays 0.
    QTest::newRow("drag high-pass keeps gain 0") << 19 << true << 0 << R"(19 {"enable":true,"freq":1500,"mode":"12dB"})";
    QTest::newRow("drag low-pass") << 18 << true << 0 << R"(18 {"enable":true,"freq":1500,"mode":"12dB"})";
    QTest::newRow("drag nothing selected") << 0 << true << 0 << QString();
    // A delta of 0 counts as up: Q goes one step of 0.1 from 1 to 1.1. A negative delta goes one
    // step down, and the filters ignore the wheel.
    QTest::newRow("wheel 0 raises Q") << 20 << false << 0 << R"(20 {"enable":true,"freq":100,"gain":0,"q":1.1})";
    QTest::newRow("wheel down lowers Q") << 22 << false << -120 << R"(22 {"enable":true,"freq":10000,"gain":0,"q":0.9})";
    QTest::newRow("wheel on high-pass does nothing") << 19 << false << 120 << QString();
    QTest::newRow("wheel nothing selected") << 0 << false << 120 << QString();
}

void TestDspFormsEq::dragAndWheel()
{
    QFETCH(int, selected);
    QFETCH(bool, drag);
    QFETCH(int, delta);
    QFETCH(QString, expected);
    Page p;
    if (selected)
        rightPress(p.band(selected));
    // Holds the values from before the action at index id - 18, for the rows in which nothing may
    // change.
    QVector<QPair<double, double>> before;
    for (int id = 18; id <= 22; ++id)
        before.append({ p.band(id)->freq(), p.band(id)->q() });
    // The plot's signals are emitted directly, already in hertz and decibels, so the test does not
    // depend on the size of the plot or its axes.
    if (drag)
        emit p.plot->mouseTranslate(1500.9, -3.7);
    else
        emit p.plot->mouseWheelChange(delta);
    if (expected.isEmpty()) {
        for (int id = 18; id <= 22; ++id) {
            QCOMPARE(p.band(id)->freq(), before.at(id - 18).first);
            QCOMPARE(p.band(id)->q(), before.at(id - 18).second);
            QVERIFY(!p.page.timer(id)->isActive());
        }
        QTest::qWait(700);
        QCOMPARE(p.sent.count(), 0);
        return;
    }
    // On screen at once: the band and its graph.
    if (drag) {
        QCOMPARE(p.band(selected)->freq(), 1500.0);
        QCOMPARE(p.band(selected)->gain(), selected >= 20 ? -3.0 : 0.0);
    }
    QCOMPARE(p.sent.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(p.sent.count(), 1, 5000);
    QCOMPARE(pairText(p.sent.at(0)), expected);
    QTest::qWait(700);
    QCOMPARE(p.sent.count(), 1);
}

void TestDspFormsEq::dialogTabsAndFlex_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("input dialog, flex as input") << true << 0 << " Flex In 3 " << true;
    // Type 0 makes the channel an input and 1 an output. Each dialog enables only the tabs that
    // match its own direction and names the others by what they now are.
    QTest::newRow("input dialog, flex as output") << true << 1 << " Flex out 3 " << false;
    QTest::newRow("output dialog, flex as input") << false << 0 << " Flex In 3 " << false;
    QTest::newRow("output dialog, flex as output") << false << 1 << " Flex Out 3 " << true;
}

void TestDspFormsEq::dialogTabsAndFlex()
{
    QFETCH(bool, input);
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    // The form keeps the pointer to the reply, so the reply is declared first and outlives it. An
    // empty reply leaves the pages at their defaults.
    const QJsonObject reply;
    std::unique_ptr<EqForm> form;
    if (input)
        form.reset(new AnalogInEqForm(4, &reply));
    else
        form.reset(new AnalogOutEqForm(4, &reply));
    QTabWidget *tabs = form->tabs();
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabPosition(), QTabWidget::West);
    QCOMPARE(tabs->tabText(0), QString(input ? "  In 1  " : "  SPK 1  "));
    QCOMPARE(tabs->tabText(3), QString(input ? "  In 4  " : "  SPK 4  "));
    // The flexible tab is made the current one, so that disabling it also has to move the dialog
    // away from it, to tab 0.
    tabs->setCurrentIndex(2);
    form->onFlexIO(2, type);
    QCOMPARE(tabs->tabText(2), title);
    QCOMPARE(tabs->tabBar()->isTabEnabled(2), enabled);
    QCOMPARE(tabs->currentIndex(), enabled ? 2 : 0);
    // Only the tab's entry: the page stays enabled.
    QVERIFY(form->pageList().at(2)->isEnabled());
    // The other way round enables or disables it again; other types and channels change nothing.
    form->onFlexIO(2, 1 - type);
    QCOMPARE(tabs->tabBar()->isTabEnabled(2), !enabled);
    // A type other than 0 and 1, and channels 7 and -1 outside the four tabs, must leave titles
    // and states alone.
    form->onFlexIO(2, 2);
    form->onFlexIO(7, type);
    form->onFlexIO(-1, type);
    QCOMPARE(tabs->tabBar()->isTabEnabled(2), !enabled);
    QCOMPARE(tabs->tabText(3), QString(input ? "  In 4  " : "  SPK 4  "));
}

void TestDspFormsEq::dialogReadsTheReply()
{
    // The mute key is not part of the EQ and is there to be passed over. The three peq entries go
    // to bands 20, 21 and 22 in order.
    const QJsonObject channel0 { { "mute", true }, { "hpf", QJsonObject { { "enable", true }, { "freq", 90 }, { "mode", "12dB" } } },
        { "lpf", QJsonObject { { "enable", true }, { "freq", 9000 } } },
        { "peq", QJsonArray { peq(true, 4, 300, 2), peq(false, -6, 3000, 0.5), peq(true, 1.5, 12000, 1.2) } } };
    // The second channel has a short band list and no filters.
    const QJsonObject channel1 { { "peq", QJsonArray { peq(true, 2, 700, 1.5) } } };
    // Not const, because the test changes it later: the form reads through its pointer, so
    // onDataChanged sees the new content.
    QJsonObject reply { { "value", QJsonArray { channel0, channel1 } } };
    AnalogInEqForm form(4, &reply);
    QSignalSpy ui(&form, &EqForm::uiChanged);
    const QList<EqPage *> pages = form.pageList();
    QCOMPARE(pages.size(), 4);
    QCOMPARE(pages.at(0)->band(19)->freq(), 90.0);
    QVERIFY(!pages.at(0)->band(19)->isBypassed());
    QCOMPARE(pages.at(0)->band(18)->freq(), 9000.0);
    QCOMPARE(pages.at(0)->band(20)->q(), 2.0);
    QVERIFY(pages.at(0)->band(21)->isBypassed());
    QCOMPARE(pages.at(0)->band(21)->gain(), -6.0);
    QCOMPARE(pages.at(0)->band(22)->freq(), 12000.0);
    // Drawn: the bypassed band is off the plot, the others are on.
    QCOMPARE(pages.at(0)->graph(3)->data()->size(), 0);
    QCOMPARE(pages.at(0)->graph(2)->data()->size(), 20000);
    // Graph 2 belongs to band 20, whose peak of 4 dB lies at 300 Hz.
    QVERIFY(std::abs(pages.at(0)->graph(2)->data()->at(300)->value - 4.0) < 1e-9);
    // Missing entries read as empty objects: Bypass checked, the dials at their lowest.
    QCOMPARE(pages.at(1)->band(20)->freq(), 700.0);
    QVERIFY(pages.at(1)->band(19)->isBypassed());
    QVERIFY(pages.at(1)->band(21)->isBypassed());
    QCOMPARE(pages.at(1)->band(22)->freq(), 20.0);
    // Pages beyond the array keep their defaults.
    QCOMPARE(pages.at(2)->band(19)->freq(), 80.0);
    QVERIFY(!pages.at(2)->band(19)->isBypassed());

    // A page disabled through onEnableStrip is skipped; a longer array updates only the pages.
    form.onEnableStrip(0, false);
    // There is no page 9, so this call must do nothing.
    form.onEnableStrip(9, false);
    QJsonArray longer;
    // Six channels for four pages, each with its own frequency of 200 + index, so 201 on page 1
    // proves that the entries are not shifted.
    for (int i = 0; i < 6; ++i)
        longer.append(QJsonObject { { "hpf", QJsonObject { { "enable", true }, { "freq", 200 + i } } } });
    reply["value"] = longer;
    form.onDataChanged();
    QVERIFY(!pages.at(0)->isEnabled());
    // The disabled page keeps the 90 Hz of the first reply, while the pages after it still get
    // their own entries.
    QCOMPARE(pages.at(0)->band(19)->freq(), 90.0);
    QCOMPARE(pages.at(1)->band(19)->freq(), 201.0);
    QCOMPARE(pages.at(3)->band(19)->freq(), 203.0);
    // No array: nothing changes.
    reply = QJsonObject { { "value", QJsonObject() } };
    form.onDataChanged();
    QCOMPARE(pages.at(3)->band(19)->freq(), 203.0);
    QTest::qWait(600);
    // Reading replies, even several in a row, must not come back as edits.
    QCOMPARE(ui.count(), 0);
}

void TestDspFormsEq::dialogTagsChannelsAndIgnoresOthers()
{
    const QJsonObject reply;
    AnalogOutEqForm form(4, &reply);
    QSignalSpy ui(&form, &EqForm::uiChanged);
    form.pageList().at(2)->dspResetClicked();
    QCOMPARE(ui.count(), 5);
    // Each pair from the page at index 2 gets that index as its channel, so the receiver knows
    // where the edit belongs.
    for (const auto &s : qAsConst(ui))
        QCOMPARE(s.at(0).value<ChannelChange>().first, 2);
    QCOMPARE(ui.at(0).at(0).value<ChannelChange>().second.first, 19);
    // onChanged outside the pages is ignored, inside it applies without a send.
    form.onChanged({ 4, { 19, QVariant(QJsonObject { { "enable", true }, { "freq", 500 } }) } });
    form.onChanged({ -1, { 19, QVariant(QJsonObject { { "enable", true }, { "freq", 500 } }) } });
    // 3 is the last valid channel; 4 and -1 on either side of the range are dropped.
    form.onChanged({ 3, { 19, QVariant(QJsonObject { { "enable", true }, { "freq", 500 } }) } });
    QCOMPARE(form.pageList().at(3)->band(19)->freq(), 500.0);
    // A change from something that is not a page goes nowhere.
    form.onUiChanged({ 19, QVariant(QJsonObject()) });
    // Levels arrive through the same dialog but are no edits, so the count below stays at the five
    // pairs from the reset.
    form.onLevels(QByteArray(200, '\x10'));
    QCOMPARE(ui.count(), 5);
}

// Closing with an edit still waiting for its send sends it first.
void TestDspFormsEq::closeSendsPendingEdits()
{
    const QJsonObject reply;
    AnalogInEqForm form(4, &reply);
    form.show();
    QSignalSpy closed(&form, &EqForm::close);
    QSignalSpy ui(&form, &EqForm::uiChanged);
    // Runs inside the close signal and so checks the order: the waiting edit must already be out
    // by then, because a listener may drop its connections on close.
    connect(&form, &EqForm::close, this, [&] { QCOMPARE(ui.count(), 1); });
    dial(form.pageList().at(1)->band(20), "gain_vmdial")->setVal(3);
    QCOMPARE(ui.count(), 0);
    // Qualified because the signal close of EqForm hides the function of QWidget.
    form.QWidget::close();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(ui.count(), 1);
    // The early send carries the same content as a normal one: channel 1 and the band's full set
    // of values with the new gain.
    const ChannelChange c = ui.at(0).at(0).value<ChannelChange>();
    QCOMPARE(c.first, 1);
    QCOMPARE(text(c.second.second), QString(R"({"enable":true,"freq":100,"gain":3,"q":1})"));
    // Escape emits close and nothing else, also when it is pressed on a band, which stays.
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(closed.count(), 2);
    // On Escape the dialog only emits the signal and stays open; hiding or deleting it is left to
    // whoever listens.
    QVERIFY(form.isVisible());
    DspBand *band = form.pageList().at(0)->band(21);
    // The key press has to travel up from the band, and then from a dial inside it, to the dialog.
    // Each adds one close signal, so the count goes from 2 to 4.
    QTest::keyClick(band, Qt::Key_Escape);
    QTest::keyClick(dial(band, "q_vmdial"), Qt::Key_Escape);
    QCOMPARE(closed.count(), 4);
    QVERIFY(band->isVisible());
    QTest::qWait(600);
    // The edit went out once with the first close; neither the later ones nor its timer may send
    // it again.
    QCOMPARE(ui.count(), 1);
}

QTEST_MAIN(TestDspFormsEq)
#include "tst_dspforms_eq.moc"
