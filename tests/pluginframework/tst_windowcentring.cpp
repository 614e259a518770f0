#include "WindowCentring.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

namespace {

// The host's way of theming a dialog opened without a parent: a style sheet set as it is
// polished. On a message box with an icon the new style rebuilds the box's layout.
class PolishTheme : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (!widget->parentWidget() && qobject_cast<QDialog *>(widget)
                && widget->styleSheet().isEmpty())
                widget->setStyleSheet(style);
        }
        return false;
    }
    const QString style = QStringLiteral("QLabel { font-size: 22px; padding: 12px; }");
};

} // namespace

class TestWindowCentring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_window.setGeometry(QRect(QPoint(20, 20), QSize(600, 440)));
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        qApp->installEventFilter(&m_theme);
    }

    // A box placed before it is shown is measured in its final style: the theme applied by the
    // polish is in its size, and its layout is not rebuilt under the measurement.
    void boxPlacedBeforeShowIsMeasuredPolished_data()
    {
        QTest::addColumn<int>("icon");
        QTest::newRow("warning") << int(QMessageBox::Warning);
        QTest::newRow("question") << int(QMessageBox::Question);
        QTest::newRow("no icon") << int(QMessageBox::NoIcon);
    }
    void boxPlacedBeforeShowIsMeasuredPolished()
    {
        QFETCH(int, icon);
        QMessageBox box(QMessageBox::Icon(icon), QStringLiteral("Device"),
            QStringLiteral("The device did not answer."), QMessageBox::Ok);
        TavroWindows::centreOnWindow(&box, &m_window);
        QCOMPARE(box.styleSheet(), m_theme.style);
        const QSize size = box.sizeHint().expandedTo(box.minimumSize());
        const QPoint centre = m_window.frameGeometry().center();
        QCOMPARE(box.pos(), centre - QPoint(size.width() / 2, size.height() / 2));
    }

private:
    QMainWindow m_window;
    PolishTheme m_theme;
};

QTEST_MAIN(TestWindowCentring)
#include "tst_windowcentring.moc"
