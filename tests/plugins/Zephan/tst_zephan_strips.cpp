/*
 * Exercises ChannelStrip's meter conversion and a ChannelsForm of 16 strips through their real
 * child widgets. Input at a slider, spin box or mute button comes out as the form's uiChanged
 * signal, which Reports turns into text. Data goes the other way: a test changes the lists in Row,
 * calls onDataChanged and looks at the widgets, and this path must report nothing.
 */
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "ChannelStrip.h"
#include "ChannelsForm.h"

namespace {

// The form gets the addresses of both lists, so they are declared before it and hold one entry for
// each of the 16 strips. Strip indexes count from 0.
struct Row
{
    Row()
        : form(16, &mutes, &volumes)
    {
    }
    QList<uchar> mutes = QList<uchar>() << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0;
    QList<double> volumes = QList<double>() << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0;
    ChannelsForm form;

    template <typename T> T *at(int strip, const char *name) const
    {
        return form.strip(strip)->findChild<T *>(QString::fromLatin1(name));
    }
};

// The form's reports as "index:type=value".
struct Reports : QStringList
{
    // The lambda writes to this object while the connection belongs to the form, so the form must
    // not emit once the Reports is gone. "4:2=-1" means strip 4, type 2 (level), value -1; type 1
    // is the mute.
    explicit Reports(ChannelsForm *form)
    {
        QObject::connect(form, &ChannelsForm::uiChanged, form, [this](QPair<int, QPair<int, QVariant>> c) {
            *this << QString("%1:%2=%3").arg(c.first).arg(c.second.first).arg(c.second.second.toString());
        });
    }
};

} // namespace

class TestZephanStrips : public QObject
{
    Q_OBJECT

private slots:
    void meterReading_data();
    void meterReading();
    void labelsAndLayout();
    void sliderReportsEveryStep();
    void spinBoxReportsOnFinish();
    void wheelStepsOnce();
    void redrawSkipsDisabledStrips();
    void levelsForPresentStrips();
};

// From 1 to 253 the pre rows fit (1 - byte) / 2 cut toward zero: 4 gives -1 and 253 gives -126.
// Byte 0 gives 1, and 254 and 255 give -70. Post metering adds the level, so 255 at 24 shows -70 +
// 24 = -46, and a mute shows -99. Pre metering ignores both.
void TestZephanStrips::meterReading_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<bool>("pre");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<int>("level");
    QTest::addColumn<double>("shown");

    QTest::newRow("0 post at -10") << 0 << false << false << -10 << -9.0;
    QTest::newRow("0 post muted") << 0 << false << true << -10 << -99.0;
    QTest::newRow("0 pre") << 0 << true << false << -10 << 1.0;
    QTest::newRow("1 pre") << 1 << true << false << 0 << 0.0;
    QTest::newRow("2 pre") << 2 << true << false << 0 << 0.0;
    QTest::newRow("3 pre") << 3 << true << false << 0 << -1.0;
    QTest::newRow("4 pre") << 4 << true << false << 0 << -1.0;
    QTest::newRow("253 pre") << 253 << true << false << 0 << -126.0;
    QTest::newRow("254 pre") << 254 << true << true << 0 << -70.0;
    QTest::newRow("255 pre") << 255 << true << false << 0 << -70.0;
    QTest::newRow("255 post at 24") << 255 << false << false << 24 << -46.0;
    QTest::newRow("low 8 bits only") << 0x103 << true << false << 0 << -1.0;
    QTest::newRow("pre ignores mute") << 41 << true << true << 5 << -20.0;
}

void TestZephanStrips::meterReading()
{
    QFETCH(int, byte);
    QFETCH(bool, pre);
    QFETCH(bool, mute);
    QFETCH(int, level);
    QFETCH(double, shown);

    ChannelStrip strip;
    strip.handlePreMetering(pre);
    strip.onChanged({ ChannelStrip::Mute, mute });
    strip.onChanged({ ChannelStrip::Level, level });
    QCOMPARE(strip.meterReading(byte), shown);
}

void TestZephanStrips::labelsAndLayout()
{
    Row row;
    QCOMPARE(row.form.stripCount(), 16);
    QCOMPARE(row.at<QLabel>(0, "strip_label")->text(), QString("1"));
    QCOMPARE(row.at<QLabel>(15, "strip_label")->text(), QString("16"));
    QVERIFY(row.at<QLabel>(3, "label")->isHidden() && row.at<QLabel>(3, "label_2")->isHidden());
    QCOMPARE(row.at<QSpinBox>(0, "vol_spinBox")->minimum(), -103);
    QCOMPARE(row.at<QSlider>(0, "vol_verticalSlider")->maximum(), 24);
    row.form.onSetStripLabel(2, "Booth");
    // Index 16 is one past the last strip and has to be ignored.
    row.form.onSetStripLabel(16, "none");
    QCOMPARE(row.at<QLabel>(2, "strip_label")->text(), QString("Booth"));
}

void TestZephanStrips::sliderReportsEveryStep()
{
    Row row;
    Reports spy(&row.form);
    auto *slider = row.at<QSlider>(4, "vol_verticalSlider");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Down);
    QTest::keyClick(slider, Qt::Key_Down);
    // A value set from code is reported like a key press. The spin box follows without a report of
    // its own, hence three entries and not more.
    slider->setValue(-30);
    QCOMPARE(QStringList(spy), QStringList({ "4:2=-1", "4:2=-2", "4:2=-30" }));
    QCOMPARE(row.at<QSpinBox>(4, "vol_spinBox")->value(), -30);

    QTest::mouseClick(row.at<QPushButton>(15, "mute_pushButton"), Qt::LeftButton);
    QCOMPARE(QStringList(spy).last(), QString("15:1=true"));
}

void TestZephanStrips::spinBoxReportsOnFinish()
{
    Row row;
    Reports spy(&row.form);
    auto *spin = row.at<QSpinBox>(1, "vol_spinBox");
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "-20");
    // Typed digits are held back until Return, so the unfinished "-2" never goes out as a level.
    QVERIFY(spy.isEmpty());
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(QStringList(spy), QStringList { "1:2=-20" });
    QCOMPARE(row.at<QSlider>(1, "vol_verticalSlider")->value(), -20);
}

void TestZephanStrips::wheelStepsOnce()
{
    Row row;
    Reports spy(&row.form);
    auto *spin = row.at<QSpinBox>(0, "vol_spinBox");
    row.form.onChanged({ 0, { ChannelStrip::Level, 24 } });
    const auto wheel = [spin](int delta) {
        QWheelEvent e(QPointF(5, 5), spin->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &e);
    };
    // At the maximum of 24 a turn up changes nothing. The -15 that follows is an eighth of the
    // usual 120 per notch, yet it moves a full step to 23.
    wheel(480);
    QCOMPARE(spin->value(), 24);
    wheel(-15);
    QCOMPARE(spin->value(), 23);
    QCOMPARE(QStringList(spy), QStringList({ "0:2=24", "0:2=23" }));
    spin->setEnabled(false);
    wheel(120);
    QCOMPARE(spin->value(), 23);
    QCOMPARE(spy.size(), 2);
}

void TestZephanStrips::redrawSkipsDisabledStrips()
{
    Row row;
    Reports spy(&row.form);
    row.form.onEnableStrip(3, false);
    row.form.onEnableStrip(16, false);
    // Strips 2 and 3 get the same new data, so the difference after the redraw comes from strip 3
    // being disabled.
    row.mutes[2] = 1;
    row.mutes[3] = 1;
    row.volumes[2] = -12.0;
    row.volumes[3] = -12.0;
    // A disabled parent does not stop the redraw.
    row.form.setEnabled(false);
    row.form.onDataChanged();
    QVERIFY(row.at<QPushButton>(2, "mute_pushButton")->isChecked());
    QCOMPARE(row.at<QSpinBox>(2, "vol_spinBox")->value(), -12);
    QVERIFY(!row.at<QPushButton>(3, "mute_pushButton")->isChecked());
    QCOMPARE(row.at<QSpinBox>(3, "vol_spinBox")->value(), 0);
    QVERIFY(spy.isEmpty());
}

void TestZephanStrips::levelsForPresentStrips()
{
    Row row;
    row.form.preMetering(true);
    QCOMPARE(row.form.strip(0)->meterReading(0), 1.0);
    row.form.preMetering(false);
    // Two bytes are fewer than the strips and 40 are more; both must be accepted. Afterwards byte
    // 0 still reads 1 + level 0 = 1.
    row.form.onLevels(QByteArray("\x00\x05", 2));
    row.form.onLevels(QByteArray(40, '\x01'));
    QCOMPARE(row.form.strip(0)->meterReading(0), 1.0);
}

QTEST_MAIN(TestZephanStrips)
#include "tst_zephan_strips.moc"
