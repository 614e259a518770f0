/*
 * A QTreeView under its own type; the page sets its model and behaviour.
 */
#include "OxlenAES67TxStreamTreeView.h"

OxlenAES67TxStreamTreeView::OxlenAES67TxStreamTreeView(QWidget *parent)
    : QTreeView(parent)
{ }
