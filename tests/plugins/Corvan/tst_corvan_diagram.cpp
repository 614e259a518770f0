/*
 * Loads the diagram from qrc:/QML/DSP.qml into a shown window and drives it with synthetic mouse
 * events. The window is built once and shared: the backend object goes into the QML context, then
 * the scene is loaded and exposed. The click test takes one table row per region, checks its
 * geometry, clicks its centre and compares the slot names the backend recorded. The hover test
 * watches a border width instead.
 */
#include <QtTest>

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>

// Stands where the window stands for the diagram: records which opening slot a click called.
class DiagramBackend : public QObject
{
    Q_OBJECT
public:
    // Shared by the rows of the click test, so it has to be emptied before each click.
    QStringList calls;

public slots:
    // QML looks slots up by name at run time, so a rename here still compiles. Each slot records
    // its own name, which is the text the table rows expect.
    void onAnalogInGainClicked() { calls << "onAnalogInGainClicked"; }
    void onAnalogInEqClicked() { calls << "onAnalogInEqClicked"; }
    void onNetRxGainClicked() { calls << "onNetRxGainClicked"; }
    void onUsbInGainClicked() { calls << "onUsbInGainClicked"; }
    void onMatrixMixerClicked() { calls << "onMatrixMixerClicked"; }
    void onAnalogOutEqClicked() { calls << "onAnalogOutEqClicked"; }
    void onAnalogOutGainClicked() { calls << "onAnalogOutGainClicked"; }
    void onNetTxGainClicked() { calls << "onNetTxGainClicked"; }
    void onUsbOutGainClicked() { calls << "onUsbOutGainClicked"; }
};

class TestCorvanDiagram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clickCallsItsSlot_data();
    void clickCallsItsSlot();
    void hoverDrawsTheBorder();

private:
    QQuickItem *region(const char *alias) const;

    DiagramBackend backend;
    // A pointer, because a QQuickView member would be constructed before initTestCase can choose
    // the scene graph backend.
    QQuickView *view = nullptr;
};

void TestCorvanDiagram::initTestCase()
{
    Q_INIT_RESOURCE(corvan_qml);
    // Has to come before the first QQuickWindow is constructed, and QQuickView is one. Software
    // rendering needs no GPU.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    qmlRegisterUncreatableType<DiagramBackend>("BackEnd", 1, 0, "BackEnd", "given as backend");
    view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before setSource, so the name already resolves while the QML objects are created.
    view->rootContext()->setContextProperty("backend", &backend);
    view->setSource(QUrl("qrc:/QML/DSP.qml"));
    QCOMPARE(view->status(), QQuickView::Ready);
    view->resize(900, 500);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestCorvanDiagram::cleanupTestCase()
{
    delete view;
}

// Asks the root's direct children for a property of this name and returns the first that holds an
// item. A child without it yields an invalid QVariant, which converts to null and is passed over;
// null is returned when no child matches.
QQuickItem *TestCorvanDiagram::region(const char *alias) const
{
    const QList<QQuickItem *> children = view->rootObject()->childItems();
    for (QQuickItem *form : children) {
        if (auto *item = form->property(alias).value<QQuickItem *>())
            return item;
    }
    return nullptr;
}

void TestCorvanDiagram::clickCallsItsSlot_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QRectF>("fractions");
    QTest::newRow("analog in") << "analogInGain" << "onAnalogInGainClicked" << QRectF(0.010, 0.124, 0.160, 0.143);
    QTest::newRow("analog in eq") << "analogInEq" << "onAnalogInEqClicked" << QRectF(0.252, 0.124, 0.082, 0.145);
    QTest::newRow("aes67 rx") << "netRxGain" << "onNetRxGainClicked" << QRectF(0.010, 0.338, 0.160, 0.314);
    QTest::newRow("usb in") << "usbInGain" << "onUsbInGainClicked" << QRectF(0.010, 0.798, 0.160, 0.082);
    QTest::newRow("mixer") << "matrixMixer" << "onMatrixMixerClicked" << QRectF(0.428, 0.124, 0.080, 0.750);
    QTest::newRow("analog out eq") << "analogOutEq" << "onAnalogOutEqClicked" << QRectF(0.601, 0.124, 0.082, 0.145);
    QTest::newRow("analog out") << "analogOutGain" << "onAnalogOutGainClicked" << QRectF(0.750, 0.124, 0.240, 0.145);
    QTest::newRow("aes67 tx") << "netTxGain" << "onNetTxGainClicked" << QRectF(0.828, 0.338, 0.161, 0.327);
    QTest::newRow("usb out") << "usbOutGain" << "onUsbOutGainClicked" << QRectF(0.830, 0.798, 0.160, 0.082);
}

void TestCorvanDiagram::clickCallsItsSlot()
{
    QFETCH(QString, alias);
    QFETCH(QString, slot);
    QFETCH(QRectF, fractions);
    QQuickItem *item = region(qPrintable(alias));
    QVERIFY(item);
    QVERIFY(region(qPrintable(alias + "Mouse")));
    // The region lies where its fractions of the 800 x 425 drawing put it.
    const QQuickItem *drawing = item->parentItem();
    QCOMPARE(drawing->width(), 800.0);
    QCOMPARE(drawing->height(), 425.0);
    // QCOMPARE is fuzzy for doubles, which products such as 800 * 0.828 = 662.4 need.
    QCOMPARE(item->x(), 800 * fractions.x());
    QCOMPARE(item->height(), 425 * fractions.height());
    backend.calls.clear();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    // Comparing the whole list, not just looking for the name, also fails if the click reached a
    // second slot.
    QTRY_COMPARE(backend.calls, QStringList { slot });
}

void TestCorvanDiagram::hoverDrawsTheBorder()
{
    QQuickItem *item = region("netTxGain");
    QVERIFY(item);
    QObject *border = item->property("border").value<QObject *>();
    QVERIFY(border);
    QCOMPARE(border->property("color").value<QColor>(), QColor(0xff, 0x77, 0x07, 0xff));
    const QPointF inside = item->mapToScene(QPointF(5, 5));
    // By the table's fractions the region starts at (662.4, 143.65), so this point is (622.4,
    // 103.65) in the drawing: off this region but still within the window.
    const QPointF outside = item->mapToScene(QPointF(-40, -40));
    QTest::mouseMove(view, inside.toPoint());
    QTRY_COMPARE(border->property("width").toInt(), 4);
    QTest::mouseMove(view, outside.toPoint());
    QTRY_COMPARE(border->property("width").toInt(), 0);
}

QTEST_MAIN(TestCorvanDiagram)
#include "tst_corvan_diagram.moc"
