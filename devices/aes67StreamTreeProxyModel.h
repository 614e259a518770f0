/*
 * Names a separate proxy type; the behaviour is that of DevTreeProxyBase.
 */
#pragma once

#include "DevTreeProxyBase.h"

class aes67StreamTreeProxyModel : public DevTreeProxyBase
{
    Q_OBJECT
public:
    explicit aes67StreamTreeProxyModel(QObject *parent = nullptr);
};
