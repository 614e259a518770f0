/*
 * Loads each widget plug-in meant for Qt Designer and checks what Designer would get from it. A
 * table row gives the library file and the expected strings. The test reads the metadata, creates
 * the root object, picks out the wanted widget's interface, then checks its descriptions, its XML
 * and a widget it makes. The order matters: QVERIFY and QCOMPARE leave the test at the first
 * failure, so a null instance or interface is never used further down.
 */
#include <QPluginLoader>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

namespace {

// What Qt Designer does with a plug-in file: every widget interface it offers.
QList<QDesignerCustomWidgetInterface *> widgetsOf(QObject *instance)
{
    // A collection is tried first, and a plug-in for a single widget becomes a list of one. A null
    // instance fails both casts and gives an empty list.
    if (auto *collection = qobject_cast<QDesignerCustomWidgetCollectionInterface *>(instance))
        return collection->customWidgets();
    if (auto *single = qobject_cast<QDesignerCustomWidgetInterface *>(instance))
        return {single};
    return {};
}

} // namespace

class tst_designer_plugins : public QObject
{
    Q_OBJECT

private slots:
    void pluginOffersWidget_data();
    void pluginOffersWidget();
};

void tst_designer_plugins::pluginOffersWidget_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pluginClass");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("include");
    QTest::newRow("meter") << "libVmMeterPlugin.so" << "VMMeterPlugin" << "VMMeter"
                           << "Velmar Meter" << "VmMeter.h";
    QTest::newRow("fader") << "libVmDspGainPlugin.so" << "VmDspGainPlugin2" << "VmDspGain"
                           << "Velmar DSP Gain Control" << "VmDspGain.h";
    QTest::newRow("knob") << "libVmDspKnobPlugin.so" << "VmDspKnobPlugin" << "VmDspKnob"
                          << "Velmar DSP Knob Gain Control" << "VmDspKnob.h";
    QTest::newRow("command string") << "libVmCmdStrPlugin.so" << "VmCmdStrPlugin" << "VmCmdStr"
                                    << "Velmar Command String Control" << "VmCmdStr.h";
}

void tst_designer_plugins::pluginOffersWidget()
{
    QFETCH(QString, file);
    QFETCH(QString, pluginClass);
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    QFETCH(QString, include);

    QPluginLoader loader(QStringLiteral(TAVRO_DESIGNER_DIR "/") + file);
    // Metadata can be read without loading the library, so a wrong IID or class name shows up
    // before any plug-in code runs.
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value("IID").toString(), QStringLiteral("com.velmardude.Qt.CustomWidgets"));
    QCOMPARE(meta.value("className").toString(), pluginClass);
    QVERIFY(!meta.value("debug").toBool());
    QObject *instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    // QCOMPARE compares two C strings by content, not by address.
    QCOMPARE(instance->metaObject()->className(), pluginClass.toLatin1().constData());

    QDesignerCustomWidgetInterface *widget = nullptr;
    for (QDesignerCustomWidgetInterface *w : widgetsOf(instance))
        if (w->name() == name)
            widget = w;
    QVERIFY(widget);
    QCOMPARE(widget->group(), QStringLiteral("Velmar Custom Widgets"));
    QCOMPARE(widget->toolTip(), toolTip);
    QCOMPARE(widget->whatsThis(), toolTip);
    QCOMPARE(widget->includeFile(), include);
    QVERIFY(!widget->isContainer());
    QVERIFY(!widget->isInitialized());
    // A null form editor is enough here; the plug-in must still report itself as uninitialised
    // afterwards.
    widget->initialize(nullptr);
    QVERIFY(!widget->isInitialized());
    QVERIFY(widget->codeTemplate().isEmpty());
    QVERIFY(widget->icon().isNull());

    QXmlStreamReader dom(widget->domXml());
    QVERIFY(dom.readNextStartElement());
    QCOMPARE(dom.name().toString(), QStringLiteral("widget"));
    QCOMPARE(dom.attributes().value("class").toString(), name);
    // The object name is the class name in lower case, such as "vmmeter" for VMMeter.
    QCOMPARE(dom.attributes().value("name").toString(), name.toLower());

    // The parent owns the created widget and, being declared after the loader, is destroyed before
    // it.
    QWidget parent;
    QWidget *created = widget->createWidget(&parent);
    QVERIFY(created);
    QCOMPARE(created->parentWidget(), &parent);
    QCOMPARE(created->metaObject()->className(), name.toLatin1().constData());
}

QTEST_MAIN(tst_designer_plugins)
#include "tst_designer_plugins.moc"
