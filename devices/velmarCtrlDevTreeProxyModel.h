/*
 * Gives DevTreeProxyBase a subclass with its own meta-object, adding no overrides.
 */
#pragma once

#include "DevTreeProxyBase.h"

class velmarCtrlDevTreeProxyModel : public DevTreeProxyBase
{
    Q_OBJECT
public:
    explicit velmarCtrlDevTreeProxyModel(QObject *parent = nullptr);
};
