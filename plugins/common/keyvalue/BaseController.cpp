/*
 * Links a model to the plug-in that talks to the device. User changes in the model arrive at
 * onUiDataChanged, while DevDataChanged feeds device values into devUpdateItemData, which raises
 * no UiDataChanged, so they do not return as commands. The queued sends and the no-wait send do
 * nothing until a device is bound.
 */
#include "BaseController.h"

#include "BaseDataModel.h"
#include "QueryStep.h"
#include "TavroPlugin.h"

BaseController::BaseController(TavroPlugin *plugin, BaseDataModel *model, QObject *parent)
    : QObject(parent)
    , plugin(plugin)
    , model(model)
{
    connect(model, &BaseDataModel::UiDataChanged, this, &BaseController::onUiDataChanged);
    connect(this, &BaseController::DevDataChanged, model, &BaseDataModel::devUpdateItemData);
}

BaseController::~BaseController() = default;

int BaseController::integer(const QString &field, int base)
{
    bool ok = false;
    const int v = field.toInt(&ok, base);
    // With base 16, "1F" gives 31 and "1G" gives 0, so a bad field cannot be told from a real
    // zero.
    return ok ? v : 0;
}

bool BaseController::hasDevice() const
{
    return plugin && plugin->device();
}

bool BaseController::setAside(const QByteArray &reply) const
{
    return !QueryStep::answers(plugin, reply);
}

void BaseController::waitSendClose()
{
    if (plugin)
        emit plugin->pluginRequestClose();
}

void BaseController::handleDevSendPluginCommand(
    QString dev, taDevice::e_dev_type type, QByteArray bytes)
{
    // Needs a plug-in but no bound device, as the caller names the target.
    if (plugin)
        emit plugin->sendVelmarAsciiMsg(dev, type, bytes);
}

void BaseController::sendQueryCommand()
{
    if (hasDevice())
        plugin->queueAsciiGet(plugin->deviceName(), QByteArrayLiteral("QUERY\r"));
}

void BaseController::sendUdpMessageNoDev(QByteArray bytes)
{
    if (hasDevice())
        plugin->queueAsciiSet(plugin->deviceName(), bytes, false);
}

void BaseController::sendUdpMessage(QString dev, QByteArray bytes)
{
    // A device must be bound even though dev names the target itself.
    if (hasDevice())
        plugin->queueAsciiSet(dev, bytes, false);
}

void BaseController::sendUdpMessageNoDevNoWait(QByteArray bytes)
{
    if (hasDevice())
        plugin->sendAsciiNoWait(plugin->deviceName(), bytes);
}

void BaseController::sendFactoryReset()
{
    sendUdpMessageNoDev(QByteArrayLiteral("DEFAULTS\r"));
    if (plugin) {
        plugin->setSettingsChanged(false);
        plugin->setUnappliedChanges(false);
    }
}
