#include "QuickBackend.h"

#include <QGuiApplication>
#include <QFile>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Run on the offscreen platform with no display: Qt's platform claims OpenGL there, yet no
// context can be made, and a view on the default backend ends the process.
class TestQuickBackend : public QObject
{
    Q_OBJECT

private slots:
    void noOpenGlGivesTheSoftwareRenderer()
    {
        QVERIFY(!QuickBackend::openGlUsable());
        QuickBackend::prepareForFirstView();
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QString("software"));
        // Asked again (another plug-in's copy asks the same): the one choice stands.
        QuickBackend::prepareForFirstView();
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QString("software"));
    }

    void viewDrawsOnTheSoftwareRenderer()
    {
        QuickBackend::prepareForFirstView();
        QTemporaryDir dir;
        QFile qml(dir.filePath("red.qml"));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick 2.0\nRectangle { width: 40; height: 30; color: \"#ff0000\" }\n");
        qml.close();
        QQuickView view;
        view.setSource(QUrl::fromLocalFile(qml.fileName()));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy drawn(&view, &QQuickWindow::frameSwapped);
        view.update();
        QTRY_VERIFY(!drawn.isEmpty());
        QCOMPARE(view.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }
};

int main(int argc, char **argv)
{
    // No X server to borrow a GLX context from, whatever the caller's session has.
    qunsetenv("DISPLAY");
    qunsetenv("QT_QUICK_BACKEND");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestQuickBackend test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_common_quickbackend.moc"
