#include <QObject>
#include <QtPlugin>

// A Qt plug-in of some other interface: loadable, but no plug-in factory.
class OtherInterface : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.example.Other/1.0")
};

#include "OtherInterface.moc"
