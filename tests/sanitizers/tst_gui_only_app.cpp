// A program with Qt Gui and without Qt Widgets: its qApp is its QGuiApplication. The Qt
// headers precompiled for it must not be those of Qt Widgets, whose qApp casts to QApplication:
// undefined on a QGuiApplication, and under the undefined-behaviour sanitizer a reference to
// QApplication's type information that such a program cannot link.
#include <QGuiApplication>
#include <QtTest>

#include <type_traits>

class TestGuiOnlyApp : public QObject
{
    Q_OBJECT

private slots:
    void qAppIsTheGuiApplication()
    {
        static_assert(std::is_same<decltype(qApp), QGuiApplication *>::value,
                      "qApp of a program without Qt Widgets");
        QVERIFY(qApp);
        QCOMPARE(qApp->metaObject()->className(), "QGuiApplication");
    }
};

QTEST_MAIN(TestGuiOnlyApp)
#include "tst_gui_only_app.moc"
