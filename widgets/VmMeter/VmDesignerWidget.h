/*
 * Answers Qt Designer's questions about a custom widget from a stored set of strings. Visible
 * texts are translated at each query, so they follow the translator installed at that time, while
 * class and header names are returned untouched. createWidget() requires Widget to have a
 * constructor that takes a parent pointer.
 */
#pragma once

#include <QCoreApplication>
#include <QIcon>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

// What every widget library tells Qt Designer about its one widget. The plug-in class
// (a QObject declaring the interface) passes its texts; translations use its own context.
template <class Widget>
class VmDesignerWidget : public QDesignerCustomWidgetInterface
{
public:
    // Holds bare pointers, and m_texts copies only those, so the strings must outlive the plug-in;
    // literals do.
    struct Texts
    {
        const char *context;
        const char *name;
        const char *toolTip;
        const char *whatsThis;
        const char *includeFile;
    };

    explicit VmDesignerWidget(const Texts &texts)
        : m_texts(texts)
    {
    }

    QString name() const override { return QLatin1String(m_texts.name); }
    QString group() const override
    {
        return QCoreApplication::translate(m_texts.context, "Velmar Custom Widgets");
    }
    QString toolTip() const override
    {
        return QCoreApplication::translate(m_texts.context, m_texts.toolTip);
    }
    QString whatsThis() const override
    {
        return QCoreApplication::translate(m_texts.context, m_texts.whatsThis);
    }
    QString includeFile() const override { return QLatin1String(m_texts.includeFile); }
    QIcon icon() const override { return QIcon(); }
    bool isContainer() const override { return false; }
    QWidget *createWidget(QWidget *parent) override { return new Widget(parent); }
    bool isInitialized() const override { return m_initialized; }
    void initialize(QDesignerFormEditorInterface *) override { }
    QString domXml() const override
    {
        // The object name is the class name in lower case: VmDspKnob becomes vmdspknob.
        return QStringLiteral("<widget class=\"%1\" name=\"%2\"/>").arg(name(), name().toLower());
    }
    QString codeTemplate() const override { return QString(); }

private:
    Texts m_texts;
    bool m_initialized = false;
};
