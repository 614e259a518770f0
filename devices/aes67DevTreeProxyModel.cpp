/*
 * Adds nothing to DevTreeProxyBase; the constructor just hands on the parent.
 */
#include "aes67DevTreeProxyModel.h"

aes67DevTreeProxyModel::aes67DevTreeProxyModel(QObject *parent)
    : DevTreeProxyBase(parent)
{ }
