#include "BaseController.h"

#include "BaseDataModel.h"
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

void BaseController::waitSendClose()
{
    if (plugin)
        emit plugin->pluginRequestClose();
}

void BaseController::handleDevSendPluginCommand(
    QString dev, taDevice::e_dev_type type, QByteArray bytes)
{
    if (plugin)
        emit plugin->sendVelmarAsciiMsg(dev, type, bytes);
}
