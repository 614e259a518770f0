/*
 * A type of its own over DevTreeProxyBase, with unchanged behaviour.
 */
#pragma once

#include "DevTreeProxyBase.h"

class aes67DevTreeProxyModel : public DevTreeProxyBase
{
    Q_OBJECT
public:
    explicit aes67DevTreeProxyModel(QObject *parent = nullptr);
};
