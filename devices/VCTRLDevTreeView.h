#pragma once

#include "DevTreeViewBase.h"

// Reports double clicks; starts no drag and does no drag-selection.
class VCTRLDevTreeView : public DevTreeViewBase
{
    Q_OBJECT
public:
    explicit VCTRLDevTreeView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
