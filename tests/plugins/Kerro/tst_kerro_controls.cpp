/*
 * Sends simulated mouse clicks and state changes to the zone, push-to-talk and LED controls, then
 * checks which picture they draw. A set of one-colour pictures is written to a temporary folder
 * once, before the other tests, and the controls load their pictures from there. A click changes
 * the colour state and, with Control on the two button kinds, the active state; the pair selects
 * the picture. Rendering the widget and reading its centre pixel then identifies that picture, so
 * the tests compare colours and not whole images.
 */
#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include "DanteDevice.h"
#include "Kerro_Ptt_Buttons.h"
#include "Kerro_Zone_Buttons.h"
#include "Kerro_Zone_Leds.h"

namespace {

// Pictures in plain colours, one per file, so a grab tells which one was drawn.
const QMap<QString, QColor> &pictureColours()
{
    // Pictures that could be confused differ by one step in a channel: the inactive white zone
    // button is 200, 200, 200 and its push-to-talk partner 200, 200, 201. A control that loads the
    // other kind's file is thus noticed. New entries must keep all colours distinct.
    static const QMap<QString, QColor> colours {
        { "white-inactive.png", QColor(200, 200, 200) }, { "white-active.png", QColor(255, 255, 255) },
        { "green-inactive.png", QColor(0, 120, 0) }, { "green-active.png", QColor(0, 255, 0) },
        { "red-inactive.png", QColor(120, 0, 0) }, { "red-active.png", QColor(255, 0, 0) },
        { "ptt-white-inactive.png", QColor(200, 200, 201) }, { "ptt-white-active.png", QColor(255, 255, 254) },
        { "ptt-green-inactive.png", QColor(0, 120, 1) }, { "ptt-green-active.png", QColor(1, 255, 0) },
        { "white-led.png", QColor(210, 210, 210) }, { "green-led.png", QColor(0, 200, 0) },
        { "red-led.png", QColor(200, 0, 0) },
    };
    return colours;
}

// Renders the widget without showing it and reads the centre. The pictures have one colour, so
// stretching them from 8 x 8 to the widget's size does not alter that pixel.
QColor drawn(QWidget *w)
{
    return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
}

using Clicks = QVector<int>; // per click: 0 plain, 1 Control, 2 Shift+Control, 3 right button

void click(QWidget *w, int how)
{
    // Codes 0 and 3 carry no modifier, so code 3 differs from a plain click by the button alone.
    const Qt::MouseButton button = how == 3 ? Qt::RightButton : Qt::LeftButton;
    const Qt::KeyboardModifiers mods = how == 1 ? Qt::ControlModifier
        : how == 2                              ? Qt::ControlModifier | Qt::ShiftModifier
                                                : Qt::NoModifier;
    // The point must lie inside the widget. The LED is 27 x 11, so y = 10 is its last row; a
    // smaller LED would need another point.
    QTest::mousePress(w, button, mods, QPoint(10, 10));
    QTest::mouseRelease(w, button, mods, QPoint(10, 10));
}

} // namespace

class TestKerroControls : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the others, so the pictures exist when the first control
    // loads them.
    void initTestCase();
    void zoneClicks_data();
    void zoneClicks();
    void pttClicks_data();
    void pttClicks();
    void ledClicks();
    void activeFromTheNetwork();
    void nothingBeforePictures();

private:
    // Deletes the folder with its pictures when the test object goes.
    QTemporaryDir dir;
    QString folder;
};

void TestKerroControls::initTestCase()
{
    QVERIFY(dir.isValid());
    // The slash belongs to the folder text because file names are appended to it directly.
    folder = dir.path() + "/";
    for (auto it = pictureColours().cbegin(); it != pictureColours().cend(); ++it) {
        // Eight bits per channel and the lossless PNG format keep the exact colours, which the
        // one-step differences depend on.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(it.value());
        QVERIFY(img.save(folder + it.key()));
    }
}

void TestKerroControls::zoneClicks_data()
{
    QTest::addColumn<Clicks>("clicks");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QString>("picture");
    // Colour states run 0 white, 1 green, 2 red and then 0 again, so three plain clicks end at
    // white.
    QTest::newRow("one") << Clicks { 0 } << 1 << 1 << "green-inactive.png";
    QTest::newRow("three back to white") << Clicks { 0, 0, 0 } << 0 << 3 << "white-inactive.png";
    // Control moves the colour on and flips the active state as well, so one click gives active
    // green.
    QTest::newRow("control on white") << Clicks { 1 } << 1 << 1 << "green-active.png";
    // The second click moves green to red and flips active back off: colour 2 with the inactive
    // picture.
    QTest::newRow("control twice") << Clicks { 1, 1 } << 2 << 2 << "red-inactive.png";
    // With Shift added the colour moves on but the active state stays, unlike with Control alone.
    QTest::newRow("shift+control colour only") << Clicks { 2 } << 1 << 1 << "green-inactive.png";
    QTest::newRow("right button") << Clicks { 3 } << 0 << 0 << "white-inactive.png";
}

void TestKerroControls::zoneClicks()
{
    QFETCH(Clicks, clicks);
    QFETCH(int, colour);
    QFETCH(int, emitted);
    QFETCH(QString, picture);
    Kerro_Zone_Buttons zone;
    zone.resize(72, 72);
    zone.loadPixmaps(folder);
    QSignalSpy spy(&zone, &QAbstractButton::clicked);
    for (int how : clicks)
        click(&zone, how);
    QCOMPARE(zone.colourState(), colour);
    QCOMPARE(spy.size(), emitted);
    // The argument of clicked is the checked state. It must stay false: the colour is kept apart
    // from Qt's own checked flag.
    for (const QList<QVariant> &args : spy)
        QCOMPARE(args.value(0).toBool(), false);
    QCOMPARE(drawn(&zone), pictureColours().value(picture));
    // A button still held down after the release would keep looking pressed and could upset the
    // next click.
    QVERIFY(!zone.isDown());
}

void TestKerroControls::pttClicks_data()
{
    QTest::addColumn<QString>("model"); // empty: no device bound
    QTest::addColumn<Clicks>("clicks");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QString>("picture");
    // This model has two colours, so a second click leads from green straight back to white.
    // Control flips the active state too, as on the zone buttons.
    QTest::newRow("serrel flips") << "Serrel Paging Station" << Clicks { 0 } << 1 << 1 << "ptt-green-inactive.png";
    QTest::newRow("serrel twice") << "Serrel Paging Station" << Clicks { 0, 0 } << 0 << 2 << "ptt-white-inactive.png";
    QTest::newRow("serrel control") << "Serrel Paging Station" << Clicks { 1 } << 1 << 1 << "ptt-green-active.png";
    // Neither a plain nor a Control click changes anything on this model, and no signal is sent. A
    // button without a device behaves the same way.
    QTest::newRow("kerro ignores") << "Kerro Paging Station" << Clicks { 0, 1 } << 0 << 0 << "ptt-white-inactive.png";
    QTest::newRow("no device") << "" << Clicks { 0 } << 0 << 0 << "ptt-white-inactive.png";
}

void TestKerroControls::pttClicks()
{
    QFETCH(QString, model);
    QFETCH(Clicks, clicks);
    QFETCH(int, colour);
    QFETCH(int, emitted);
    QFETCH(QString, picture);
    // Declared before the button, which is given its address, so the device is destroyed after it.
    DanteDevice device;
    device.setModel(model);
    Kerro_Ptt_Buttons ptt;
    ptt.resize(72, 72);
    ptt.loadPixmaps(folder);
    if (!model.isEmpty())
        ptt.setDevice(&device);
    QSignalSpy spy(&ptt, &QAbstractButton::clicked);
    for (int how : clicks)
        click(&ptt, how);
    QCOMPARE(ptt.colourState(), colour);
    QCOMPARE(spy.size(), emitted);
    QCOMPARE(drawn(&ptt), pictureColours().value(picture));
}

void TestKerroControls::ledClicks()
{
    Kerro_Zone_Leds led;
    led.resize(27, 11);
    led.loadPixmaps(folder);
    QSignalSpy spy(&led, &QAbstractButton::clicked);
    const char *const pictures[] = { "green-led.png", "red-led.png", "white-led.png" };
    for (int i = 0; i < 3; ++i) {
        // The clicks hold Control, yet the LED just moves to its next colour; it has one picture
        // per colour and no active variant.
        click(&led, 1);
        // The states run 1, 2, 0 for i = 0, 1, 2, which is why the list of pictures starts with
        // green and ends with white.
        QCOMPARE(led.colourState(), (i + 1) % 3);
        QCOMPARE(drawn(&led), pictureColours().value(pictures[i]));
    }
    QCOMPARE(spy.size(), 3);
}

// An active byte from a datagram other than 0 or 1 draws the active picture of the colour.
void TestKerroControls::activeFromTheNetwork()
{
    Kerro_Zone_Buttons zone;
    zone.resize(72, 72);
    zone.loadPixmaps(folder);
    zone.setColourState(2);
    // Any value other than 0 counts as active. A comparison with 1 would let 7 fall through to the
    // inactive picture.
    zone.setActive(7);
    QCOMPARE(drawn(&zone), pictureColours().value("red-active.png"));
    zone.setActive(0);
    QCOMPARE(drawn(&zone), pictureColours().value("red-inactive.png"));
    Kerro_Ptt_Buttons ptt;
    ptt.resize(72, 72);
    ptt.loadPixmaps(folder);
    ptt.setColourState(1);
    ptt.setActive(255);
    QCOMPARE(drawn(&ptt), pictureColours().value("ptt-green-active.png"));
}

// Places the controls on a parent whose background colour occurs in none of the pictures. If that
// colour shows through at their centres, they have drawn nothing.
void TestKerroControls::nothingBeforePictures()
{
    QWidget back;
    back.resize(100, 100);
    back.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    back.setPalette(pal);
    // The parent owns both controls and deletes them, so they are created on the heap and not
    // freed here.
    auto *zone = new Kerro_Zone_Buttons(&back);
    zone->setGeometry(0, 0, 72, 72);
    auto *led = new Kerro_Zone_Leds(&back);
    led->setGeometry(0, 80, 27, 11);
    led->setColourState(1);
    const QImage img = back.grab().toImage();
    // The point 36, 36 is the centre of the zone button; 13, 85 is the centre of the LED, which
    // starts at y = 80.
    QCOMPARE(img.pixelColor(36, 36), QColor(1, 2, 3));
    QCOMPARE(img.pixelColor(13, 85), QColor(1, 2, 3));
    // A colour state outside the set draws nothing either.
    zone->loadPixmaps(folder);
    // The pictures are loaded now, so the background can show through just because 5 matches none
    // of the states 0 to 2.
    zone->setColourState(5);
    QCOMPARE(back.grab().toImage().pixelColor(36, 36), QColor(1, 2, 3));
}

// Widgets and pixmaps need a full application object, so the variant without a GUI would not do
// here.
QTEST_MAIN(TestKerroControls)
#include "tst_kerro_controls.moc"
