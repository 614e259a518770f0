/*
 * Subclass of DevTreeProxyBase that overrides nothing and holds no state.
 */
#pragma once

#include "DevTreeProxyBase.h"

class devTreeProxyModel : public DevTreeProxyBase
{
    Q_OBJECT
public:
    explicit devTreeProxyModel(QObject *parent = nullptr);
};
