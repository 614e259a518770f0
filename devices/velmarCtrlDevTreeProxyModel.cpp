/*
 * Hands the parent to DevTreeProxyBase and does no other set-up.
 */
#include "velmarCtrlDevTreeProxyModel.h"

velmarCtrlDevTreeProxyModel::velmarCtrlDevTreeProxyModel(QObject *parent)
    : DevTreeProxyBase(parent)
{ }
