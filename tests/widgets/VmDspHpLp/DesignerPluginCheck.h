/*
 * Two helpers for widget tests. One opens a plug-in library directly and compares its metadata and
 * Designer interface with the expected texts, then has it create a widget; the other builds a form
 * from XML through QUiLoader and hands back the custom widget in it. Both report through QtTest,
 * and a failed check ends just the helper, so the calling test runs on and must check what it got
 * back.
 */
#ifndef DESIGNERPLUGINCHECK_H
#define DESIGNERPLUGINCHECK_H

// Loads a widget library's Designer plug-in from the build's designer folder and checks
// what Designer and the form loader see of it.

#include <QBuffer>
#include <QJsonObject>
#include <QPluginLoader>
#include <QScopedPointer>
#include <QTest>
#include <QUiLoader>
#include <QWidget>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

struct DesignerExpectation
{
    QString library;     // widget library name, e.g. "VmDspPeq"
    QString pluginClass; // the plug-in's class name in its metadata
    QString toolTip;
    QString whatsThis;
};

inline QString designerPluginFile(const QString &library)
{
    // TAVRO_DESIGNER_DIR has to be a string literal macro, because it is joined to "/lib" at
    // compile time. "VmDspPeq" gives <dir>/libVmDspPeqPlugin.so.
    return QStringLiteral(TAVRO_DESIGNER_DIR "/lib") + library + QStringLiteral("Plugin.so");
}

inline void checkDesignerInterface(const DesignerExpectation &e)
{
    QPluginLoader loader(designerPluginFile(e.library));
    // Metadata can be read without loading the library, so a wrong IID or class name shows up
    // before plug-in code runs.
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value(QStringLiteral("IID")).toString(), QStringLiteral("com.velmardude.Qt.CustomWidgets"));
    QCOMPARE(meta.value(QStringLiteral("className")).toString(), e.pluginClass);
    QCOMPARE(meta.value(QStringLiteral("debug")).toBool(), false);
    QVERIFY(meta.value(QStringLiteral("MetaData")).toObject().isEmpty());

    // instance() loads the library and returns null on failure, so it is checked before the first
    // dereference.
    QObject *instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    QCOMPARE(instance->parent(), nullptr);
    auto *iface = qobject_cast<QDesignerCustomWidgetInterface *>(instance);
    QVERIFY(iface);
    QCOMPARE(iface->name(), e.library);
    QCOMPARE(iface->group(), QStringLiteral("Velmar Custom Widgets"));
    QCOMPARE(iface->toolTip(), e.toolTip);
    QCOMPARE(iface->whatsThis(), e.whatsThis);
    QCOMPARE(iface->includeFile(), e.library + QStringLiteral(".h"));
    QVERIFY(iface->icon().isNull());
    QVERIFY(!iface->isContainer());
    iface->initialize(nullptr);
    QVERIFY(!iface->isInitialized());
    QCOMPARE(iface->domXml(), QStringLiteral("<widget class=\"%1\" name=\"%2\"/>").arg(e.library, e.library.toLower()));
    QVERIFY(iface->codeTemplate().isEmpty());

    // The stack parent owns the created widget and deletes it on return.
    QWidget parent;
    QWidget *w = iface->createWidget(&parent);
    QVERIFY(w);
    QCOMPARE(w->parent(), &parent);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), e.library);
}

// Builds a form the way Designer saves one: the plug-in's widget with the given properties.
// Returns the created widget (owned by `top`), or null with a test failure.
inline QWidget *loadFormWidget(QWidget *&top, const QString &library, const QString &properties)
{
    const QString ui = QStringLiteral(
        "<ui version=\"4.0\"><class>Form</class>"
        "<widget class=\"QWidget\" name=\"Form\">"
        "<widget class=\"%1\" name=\"%2\">%3</widget>"
        "</widget>"
        "<customwidgets><customwidget><class>%1</class><extends>QWidget</extends>"
        "<header>%1.h</header></customwidget></customwidgets>"
        "</ui>").arg(library, library.toLower(), properties);
    // QBuffer keeps a pointer to this array, so the array must outlive the load.
    QByteArray bytes = ui.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    // Without the default paths, an installed copy of the plug-in cannot satisfy the test.
    loader.clearPluginPaths();
    loader.addPluginPath(QStringLiteral(TAVRO_DESIGNER_DIR));
    if (!loader.availableWidgets().contains(library)) {
        // qFail() records the failure but does not leave the function, hence the explicit return.
        QTest::qFail("widget not offered by the plug-ins in the designer folder", __FILE__, __LINE__);
        return nullptr;
    }
    // From here on the caller owns the form through top, even if the check below makes the
    // function return null.
    top = loader.load(&buffer);
    if (!top) {
        QTest::qFail(qPrintable(loader.errorString()), __FILE__, __LINE__);
        return nullptr;
    }
    QWidget *w = top->findChild<QWidget *>(library.toLower());
    // The class name is compared too, because a plain QWidget with the right object name would
    // otherwise pass.
    if (!w || QString::fromLatin1(w->metaObject()->className()) != library) {
        QTest::qFail("form did not create the plug-in's widget", __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

#endif
