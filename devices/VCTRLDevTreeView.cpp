/*
 * Passes presses and double clicks to the base view and swallows mouse moves, so the base never
 * sees a drag.
 */
#include "VCTRLDevTreeView.h"

VCTRLDevTreeView::VCTRLDevTreeView(QWidget *parent)
    : DevTreeViewBase(parent)
{ }

void VCTRLDevTreeView::mousePressEvent(QMouseEvent *event)
{
    DevTreeViewBase::mousePressEvent(event);
}

void VCTRLDevTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    DevTreeViewBase::mouseDoubleClickEvent(event);
}

void VCTRLDevTreeView::mouseMoveEvent(QMouseEvent *) { }
