/*
 * Passes mouse presses and double clicks on to DevTreeViewBase.
 */
#include "AES67DevTreeView.h"

AES67DevTreeView::AES67DevTreeView(QWidget *parent)
    : DevTreeViewBase(parent)
{ }

void AES67DevTreeView::mousePressEvent(QMouseEvent *event)
{
    DevTreeViewBase::mousePressEvent(event);
}

void AES67DevTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    DevTreeViewBase::mouseDoubleClickEvent(event);
}

// Left empty so that moves don't reach the base class.
void AES67DevTreeView::mouseMoveEvent(QMouseEvent *) { }
