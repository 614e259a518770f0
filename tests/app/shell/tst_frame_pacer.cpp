#include <FramePacer.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {
// Counts its paints and remembers the last value it drew.
class Counter : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;
    int value = 0;
    int painted = -1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        painted = value;
        QPainter(this).fillRect(rect(), value % 2 ? Qt::black : Qt::white);
    }
};
} // namespace

class tst_frame_pacer : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window.reset(new QWidget);
        m_window->resize(200, 100);
        m_counter = new Counter(m_window.data());
        m_counter->setGeometry(0, 0, 200, 100);
        new FramePacer(m_window.data());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
        QTRY_VERIFY(m_counter->paints > 0);
    }

    // A change in every turn of the event loop: painted once a frame, not once a turn, and
    // still painted while the changes go on.
    void burstPaintsOncePerFrame()
    {
        m_counter->paints = 0;
        QElapsedTimer clock;
        clock.start();
        int turns = 0;
        while (clock.elapsed() < 300) {
            ++m_counter->value;
            m_counter->update();
            QCoreApplication::processEvents();
            ++turns;
        }
        const qint64 ms = clock.elapsed();
        QVERIFY2(turns > 100, qPrintable(QString::number(turns)));
        QVERIFY2(m_counter->paints <= ms / FramePacer::FrameMs + 2,
            qPrintable(QString("%1 paints in %2 ms").arg(m_counter->paints).arg(ms)));
        QVERIFY2(m_counter->paints >= 2, qPrintable(QString::number(m_counter->paints)));
    }

    // The change held back at the end of a burst is painted without another one.
    void lastChangeIsPainted()
    {
        for (int i = 0; i < 50; ++i) {
            ++m_counter->value;
            m_counter->update();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_counter->painted, m_counter->value, 2000);
    }

    // After a quiet spell a change is painted in the same turn: nothing waits for a frame.
    void changeAfterQuietPaintsAtOnce()
    {
        QTest::qWait(FramePacer::FrameMs * 3);
        const int before = m_counter->paints;
        ++m_counter->value;
        m_counter->update();
        QCoreApplication::processEvents();
        QCOMPARE(m_counter->paints, before + 1);
        QCOMPARE(m_counter->painted, m_counter->value);
    }

private:
    QScopedPointer<QWidget> m_window;
    Counter *m_counter = nullptr;
};

QTEST_MAIN(tst_frame_pacer)
#include "tst_frame_pacer.moc"
