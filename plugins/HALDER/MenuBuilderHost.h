// What the menu builder page needs of the window that holds it.
#pragma once

#include <QString>
#include <QVariant>

class TavroPlugin;
namespace Halder {
class DevList;
}

class MenuBuilderHost
{
public:
    virtual ~MenuBuilderHost() = default;
    virtual Halder::DevList *targetList() const = 0;
    virtual TavroPlugin *hostPlugin() const = 0;
    // When false a menu file in third party mode is refused.
    virtual bool thirdPartyAllowed() const = 0;
    // The window's data item key becomes value ("CM" from a loaded menu file).
    virtual void setDeviceData(const QString &key, const QVariant &value) = 0;
};
