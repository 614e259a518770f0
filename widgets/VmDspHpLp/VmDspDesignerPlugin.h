#ifndef VMDSPDESIGNERPLUGIN_H
#define VMDSPDESIGNERPLUGIN_H

// Designer custom-widget answers shared by the DSP editor plug-ins; each plug-in class
// derives from QObject and this template and names its widget, texts and context.

#include <QCoreApplication>
#include <QIcon>
#include <QString>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#define VM_DESIGNER_PLUGIN_IID "com.velmardude.Qt.CustomWidgets"

struct VmDesignerTexts
{
    const char *context;  // plug-in class name, the translation context
    const char *name;     // widget class name
    const char *toolTip;
    const char *whatsThis;
};

template <class Widget>
class VmDesignerInterface : public QDesignerCustomWidgetInterface
{
public:
    explicit VmDesignerInterface(const VmDesignerTexts &texts) : m_texts(texts) {}

    QString name() const override { return QString::fromLatin1(m_texts.name); }
    QString group() const override { return QCoreApplication::translate(m_texts.context, "Velmar Custom Widgets"); }
    QString toolTip() const override { return QCoreApplication::translate(m_texts.context, m_texts.toolTip); }
    QString whatsThis() const override { return QCoreApplication::translate(m_texts.context, m_texts.whatsThis); }
    QString includeFile() const override { return name() + QStringLiteral(".h"); }
    QIcon icon() const override { return QIcon(); }
    bool isContainer() const override { return false; }
    QWidget *createWidget(QWidget *parent) override { return new Widget(parent); }
    bool isInitialized() const override { return m_initialized; }
    void initialize(QDesignerFormEditorInterface *) override {}
    QString domXml() const override
    {
        return QStringLiteral("<widget class=\"%1\" name=\"%2\"/>").arg(name(), name().toLower());
    }
    QString codeTemplate() const override { return QString(); }

private:
    VmDesignerTexts m_texts;
    bool m_initialized = false;
};

#endif
