/*
 * Checks a 32 by 32 routing grid in which rows are outputs and columns are inputs, using a real
 * window, simulated mouse events and the model's own queries. Every test gets a fresh window, view
 * and model, filled and exposed before the test body runs, because the mouse positions are
 * computed from the laid-out cells. Presses and the reset button enter through the view, and the
 * tests then compare the model's routes with the signals the view emitted. Indices are zero-based
 * throughout, while the header labels count from 1.
 */
#include <QtTest>

#include <QBrush>
#include <QMainWindow>
#include <QPushButton>

#include "FPGARouting.h"

using Cells = QList<QPair<int, int>>;

// The crosspoint grid on its own: presses, the reset, the hover shading and the model's roles.
class TestQuivelGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsOneToOne();
    void pressRoutesTheRowOnly_data();
    void pressRoutesTheRowOnly();
    void resetEmitsOnce();
    void hoverShading_data();
    void hoverShading();
    void modelRoles();
    void editorChangesNoRoute();
    void cellAndCornerSizes();

private:
    // visualRect() answers in viewport coordinates, so the mouse events must go to
    // view->viewport() and not to the view itself.
    QPoint cellCentre(int row, int column) const
    {
        return view->visualRect(model->index(row, column)).center();
    }
    // Takes the routes of all rows at once, so that a comparison also catches a change in a row
    // the test did not touch.
    QVector<int> routes() const
    {
        QVector<int> out;
        for (int r = 0; r < 32; ++r)
            out << model->routedColumn(r);
        return out;
    }
    // Collects the cells row by row, so expected lists must be written in that order, such as { 1,
    // 3 } before { 2, 0 }.
    QList<QPair<int, int>> shaded() const
    {
        QList<QPair<int, int>> out;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                if (model->isShaded(r, c))
                    out << qMakePair(r, c);
        return out;
    }

    QMainWindow *window = nullptr;
    FPGARoutingView *view = nullptr;
    FPGARouteModel *model = nullptr;
};

void TestQuivelGrid::init()
{
    window = new QMainWindow;
    view = new FPGARoutingView(window);
    window->setCentralWidget(view);
    model = new FPGARouteModel(window);
    view->setModel(model);
    view->setHorizontalHeader(new FPGARouteHorizontalHeaderView(view));
    view->setVerticalHeader(new FPGARouteVerticalHeaderView(view));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    // Without mouse tracking Qt delivers moves only while a button is held, and hovering would
    // shade nothing.
    view->setMouseTracking(true);
    model->fill(32);
    window->resize(900, 800);
    window->show();
    // A failure here makes Qt Test skip the test body, which could not rely on cell positions in
    // an unexposed window.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestQuivelGrid::cleanup()
{
    // The window owns its central widget, and the model was created with the window as parent, so
    // this one delete ends them all. The three pointers are valid only until here; init() sets
    // them again.
    delete window;
}

void TestQuivelGrid::startsOneToOne()
{
    QVector<int> diagonal;
    for (int r = 0; r < 32; ++r)
        diagonal << r;
    QCOMPARE(routes(), diagonal);
    // No LED until the image is built.
    QVERIFY(!model->data(model->index(0, 0), Qt::DecorationRole).isValid());
    // Once the image exists, a decoration marks routed cells only: (3, 3) has one and (3, 4) has
    // none.
    model->createLedPixmaps();
    QVERIFY(model->hasLedImage());
    const QVariant led = model->data(model->index(3, 3), Qt::DecorationRole);
    QVERIFY(led.canConvert<QPixmap>());
    QCOMPARE(led.value<QPixmap>().size(), QSize(20, 20));
    QVERIFY(!model->data(model->index(3, 4), Qt::DecorationRole).isValid());
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString(" IN 1 "));
    QCOMPARE(model->headerData(31, Qt::Vertical).toString(), QString(" OUT 32 "));
}

void TestQuivelGrid::pressRoutesTheRowOnly_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("OUT 5 from IN 12") << 4 << 11;
    // Pressing a cell that is already routed must still emit the signal, although no route
    // changes.
    QTest::newRow("already routed") << 6 << 6;
    QTest::newRow("last cell") << 31 << 0;
}

void TestQuivelGrid::pressRoutesTheRowOnly()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QSignalSpy routed(view, &FPGARoutingView::route);
    QVector<int> expected = routes();
    // Only the pressed row changes. With row 4 sent to column 11, row 11 keeps column 11 too, so
    // one input may feed several outputs.
    expected[row] = column;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    QCOMPARE(routes(), expected);
    QCOMPARE(routed.size(), 1);
    QCOMPARE(routed.first().at(0).toInt(), row);
    QCOMPARE(routed.first().at(1).toInt(), column);
    for (int c = 0; c < 32; ++c)
        QCOMPARE(model->isRouted(row, c), c == column);
}

void TestQuivelGrid::resetEmitsOnce()
{
    QSignalSpy reset(view, &FPGARoutingView::routeReset);
    QSignalSpy routed(view, &FPGARoutingView::route);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(2, 9));
    model->setRowRoute(5, -1); // a row without a route, as a reply may leave it
    view->resetButton()->click();
    QCOMPARE(reset.size(), 1);
    for (int r = 0; r < 32; ++r)
        QCOMPARE(model->routedColumn(r), r);
    view->resetButton()->click(); // already one-to-one: still reported
    QCOMPARE(reset.size(), 2);
    // The one route signal is from the press at (2, 9). Neither setRowRoute() nor the resets add
    // any, though the first reset changes rows 2 and 5.
    QCOMPARE(routed.size(), 1);
    QCOMPARE(view->resetButton()->text(), QString("Reset"));
}

void TestQuivelGrid::hoverShading_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<Cells>("cells");
    // The shading covers the cells above the pointer in its column and those to its left in its
    // row, without the hovered cell. At row 2, column 3 that is two cells above and three to the
    // left; in row 0 there is nothing above.
    QTest::newRow("OUT 3, IN 4") << 2 << 3
                                 << Cells { { 0, 3 }, { 1, 3 }, { 2, 0 },
                                        { 2, 1 }, { 2, 2 } };
    QTest::newRow("top left") << 0 << 0 << Cells();
    QTest::newRow("OUT 1, IN 3") << 0 << 2 << Cells { { 0, 0 }, { 0, 1 } };
}

void TestQuivelGrid::hoverShading()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(Cells, cells);
    QTest::mouseMove(view->viewport(), cellCentre(row, column));
    // The simulated move is handled by the event loop, hence the retrying comparison; the leave
    // event below is sent directly and takes effect before sendEvent() returns.
    QTRY_COMPARE(shaded(), cells);
    for (const auto &c : cells)
        QCOMPARE(model->data(model->index(c.first, c.second), Qt::BackgroundRole)
                     .value<QBrush>()
                     .color(),
            QColor(85, 87, 89, 230));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    QVERIFY(shaded().isEmpty());
}

void TestQuivelGrid::modelRoles()
{
    const QModelIndex cell = model->index(1, 1);
    QVERIFY(!model->data(cell, Qt::DisplayRole).isValid());
    QVERIFY(!model->data(cell, Qt::CheckStateRole).isValid());
    QVERIFY(!model->data(QModelIndex(), Qt::DecorationRole).isValid());
    QVERIFY(!model->index(32, 0).isValid());
    QVERIFY(!model->itemAt(QModelIndex()));
    QVERIFY(!model->parent(cell).isValid());
    QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(model->flags(cell) & Qt::ItemIsEditable);
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::EditRole).isValid());
    QVERIFY(!model->headerData(40, Qt::Horizontal).isValid());
    QVERIFY(!model->setData(QModelIndex(), 1, Qt::BackgroundRole));
    QVERIFY(!model->setData(cell, 1, Qt::ToolTipRole));
}

// Text put into an unrouted cell and empty text put into a routed one are both accepted by
// setData(), but neither may create or clear a route.
void TestQuivelGrid::editorChangesNoRoute()
{
    const QVector<int> before = routes();
    QVERIFY(model->setData(model->index(3, 9), "text", Qt::EditRole));
    QVERIFY(model->setData(model->index(3, 3), "", Qt::EditRole));
    QCOMPARE(routes(), before);
}

void TestQuivelGrid::cellAndCornerSizes()
{
    // Two window sizes show that the cells keep 20 pixels instead of stretching. The resize
    // reaches the layout through events, so the first check of each kind retries.
    for (const QSize size : { QSize(900, 800), QSize(500, 400) }) {
        window->resize(size);
        QTRY_COMPARE(view->columnWidth(17), 20);
        QCOMPARE(view->rowHeight(17), 20);
        QCOMPARE(view->horizontalHeader()->height(), 50);
        QCOMPARE(view->verticalHeader()->width(), 50);
        QTRY_COMPARE(view->resetButton()->geometry(), QRect(0, 0, 51, 51));
    }
}

QTEST_MAIN(TestQuivelGrid)
#include "tst_quivel_grid.moc"
