/*
 * Plain pass-through constructor; filtering and sorting, if any, lie in DevTreeProxyBase.
 */
#include "devTreeProxyModel.h"

devTreeProxyModel::devTreeProxyModel(QObject *parent)
    : DevTreeProxyBase(parent)
{ }
