/*
 * Hands the parent to DevTreeProxyBase, which does all the work.
 */
#include "aes67StreamTreeProxyModel.h"

aes67StreamTreeProxyModel::aes67StreamTreeProxyModel(QObject *parent)
    : DevTreeProxyBase(parent)
{ }
